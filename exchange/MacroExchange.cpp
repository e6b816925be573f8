/*
 * Turns one stored macro into a macro exchange file and back. Writing reads the macro and its
 * steps from the store and hands the built document to SaveExchangeDocument; reading parses the
 * file, then inserts a new macro and its steps inside one DataStore transaction that is committed
 * only after every write succeeded.
 */
#include "exchange/MacroExchange.h"

#include <vector>

#include "exchange/ExchangeSupport.h"
#include "xml/XmlDoc.h"

bool MacroExchange::WriteMacroFile(DataStore& store, int macroId, const CString& path, CString* cause) {
    XmlDoc doc(exchange::kDeclaration);
    doc.AppendElement(u"macro");
    doc.EnterElement();
    doc.AppendElement(u"macroinfo");
    MacroRecord macro;
    store.GetMacro(macroId, macro);
    doc.SetAttributeValue(u"name", macro.name.c_str());
    doc.SetAttributeValue(u"times", macro.playTimes);
    doc.SetAttributeValue(u"type", macro.delayType);
    doc.SetAttributeValue(u"delaytime", macro.delayTime);
    // Appended without entering macroinfo, so macroitems is its sibling, the level where
    // ReadMacroFile later looks for it.
    doc.AppendElement(u"macroitems");
    doc.EnterElement();
    std::vector<MacroStepRecord> steps;
    store.ListMacroSteps(macroId, steps);
    for (const MacroStepRecord& step : steps) {
        doc.AppendElement(u"item");
        doc.SetAttributeValue(u"desc", step.desc.c_str());
        doc.SetAttributeValue(u"type", step.type);
        doc.SetAttributeValue(u"value", step.value);
        doc.SetAttributeValue(u"delay_time", step.delayTime);
    }
    return exchange::SaveExchangeDocument(path, doc, cause);
}

int MacroExchange::ReadMacroFile(DataStore& store, const CString& path, CString& name, CString* failure) {
    name = CString();
    CString cause;
    // Answers 0, the id meaning nothing was stored; failure is written only when the caller passed
    // one.
    auto fail = [&](const CString& why) {
        if (failure) *failure = why;
        return 0;
    };
    XmlDoc doc;
    if (!exchange::LoadExchangeDocument(path, doc, &cause)) return fail(cause);
    // Leaves the document positioned on macroinfo, whose attributes are read below.
    if (!doc.FindElement(u"macro") || !doc.EnterElement() || !doc.FindElement(u"macroinfo"))
        return fail(u"the file holds no macro");
    auto storeFailure = [&store] {
        return CString::FromUtf8("the profile store " + store.Path() + " cannot be written: " + store.LastErrorText());
    };

    // Every return after this point skips Commit, so nothing written here is committed.
    DataStore::Transaction transaction(store);
    if (!transaction.IsBegun()) return fail(storeFailure());
    MacroRecord macro;
    macro.name = exchange::FileTitleName(path);
    macro.playTimes = exchange::PlainDecimal(doc.AttributeValue(u"times"));
    macro.delayType = exchange::PlainDecimal(doc.AttributeValue(u"type"));
    macro.delayTime = exchange::PlainDecimal(doc.AttributeValue(u"delaytime"));
    const int macroId = store.InsertMacro(macro);
    if (macroId <= 0) return fail(storeFailure());

    if (doc.FindElement(u"macroitems") && doc.EnterElement()) {
        std::vector<MacroStepRecord> steps;
        while (doc.FindElement(u"item")) {
            // At most 1024 steps are kept: the 1025th item ends the loop and the rest of the file
            // is ignored.
            if (static_cast<int>(steps.size()) >= exchange::kMaxImportStepsPerMacro) break;
            MacroStepRecord step;
            step.macroId = macroId;
            // The position among kept steps, so a file's items get 0, 1, 2 in file order.
            step.recordIndex = static_cast<int>(steps.size());
            step.desc = exchange::BoundedText(doc, u"desc");
            step.type = exchange::PlainDecimal(doc.AttributeValue(u"type"));
            step.value = exchange::PlainDecimal(doc.AttributeValue(u"value"));
            step.delayTime = exchange::PlainDecimal(doc.AttributeValue(u"delay_time"));
            steps.push_back(std::move(step));
        }
        // A short count from AddMacroSteps counts as a refused write; a file without macroitems
        // still stores a macro with no steps.
        if (!steps.empty() && store.AddMacroSteps(steps) != static_cast<int>(steps.size())) return fail(storeFailure());
    }
    if (!transaction.Commit()) return fail(storeFailure());
    // Set only after Commit, so a failed import leaves the name empty from the reset at the start.
    name = macro.name;
    return macroId;
}
