#include "exchange/ProfileExchange.h"

#include <algorithm>
#include <unordered_map>

#include "exchange/ExchangeSupport.h"
#include "xml/XmlDoc.h"

namespace {

// Only the base layer goes into a profile file.
constexpr int kExportedFnLayer = 0;

void AppendStepItems(XmlDoc& doc, const std::vector<MacroStepRecord>& steps) {
    for (const MacroStepRecord& step : steps) {
        doc.AppendElement(u"item");
        doc.SetAttributeValue(u"desc", step.desc.c_str());
        doc.SetAttributeValue(u"type", step.type);
        doc.SetAttributeValue(u"value", step.value);
        doc.SetAttributeValue(u"delay_time", step.delayTime);
    }
}

// Why the store refused a write, naming its file and SQLite's cause.
CString StoreFailure(DataStore& store) {
    return CString::FromUtf8("the profile store " + store.Path() + " cannot be written: " + store.LastErrorText());
}

// Pass 1: the macros of the file. Fills the map old id -> new id; false,
// with cause set, when the store refused a write.
bool ImportMacros(DataStore& store, XmlDoc& doc, std::unordered_map<int, int>& macroIds,
                  ProfileExchange::ImportResult& result, CString& cause) {
    std::vector<MacroRecord> existing;
    store.ListMacros(existing);
    int macrosSeen = 0;
    int stepsStored = 0;
    while (doc.FindElement(u"macroinfo")) {
        if (++macrosSeen > exchange::kMaxImportMacros) break;
        const CString name = exchange::BoundedText(doc, u"name");
        const int oldId = exchange::PlainDecimal(doc.AttributeValue(u"macro_id"));
        const bool known = std::any_of(existing.begin(), existing.end(), [&](const MacroRecord& macro) {
            return macro.macroId == oldId && macro.name.Compare(name.c_str()) == 0;
        });
        if (known) continue;

        MacroRecord macro;
        macro.name = name;
        macro.playTimes = exchange::PlainDecimal(doc.AttributeValue(u"times"));
        macro.delayType = exchange::PlainDecimal(doc.AttributeValue(u"type"));
        macro.delayTime = exchange::PlainDecimal(doc.AttributeValue(u"delaytime"));
        macro.linkCount = 0;
        const int newId = store.InsertMacro(macro);
        if (newId <= 0) {
            cause = StoreFailure(store);
            return false;
        }
        macroIds[oldId] = newId;
        result.newMacros.emplace_back(name, newId);

        if (!doc.EnterElement()) continue;
        if (doc.FindElement(u"macroitems") && doc.EnterElement()) {
            std::vector<MacroStepRecord> steps;
            while (doc.FindElement(u"item")) {
                if (static_cast<int>(steps.size()) >= exchange::kMaxImportStepsPerMacro ||
                    stepsStored >= exchange::kMaxImportStepsTotal)
                    break;
                MacroStepRecord step;
                step.macroId = newId;
                step.recordIndex = static_cast<int>(steps.size());
                step.desc = exchange::BoundedText(doc, u"desc");
                step.type = exchange::PlainDecimal(doc.AttributeValue(u"type"));
                step.value = exchange::PlainDecimal(doc.AttributeValue(u"value"));
                step.delayTime = exchange::PlainDecimal(doc.AttributeValue(u"delay_time"));
                steps.push_back(std::move(step));
                ++stepsStored;
            }
            if (!steps.empty() && store.AddMacroSteps(steps) != static_cast<int>(steps.size())) {
                cause = StoreFailure(store);
                return false;
            }
            doc.LeaveElement();
        }
        doc.LeaveElement();
    }
    return true;
}

// Pass 2: the key items, stored under the new profile; false, with cause
// set, when the store refused one.
bool ImportKeyItems(DataStore& store, XmlDoc& doc, int profileId, const std::unordered_map<int, int>& macroIds,
                    CString& cause) {
    if (!doc.FindElement(u"keyitems") || !doc.EnterElement()) return true;
    int itemsSeen = 0;
    while (doc.FindElement(u"item")) {
        if (++itemsSeen > exchange::kMaxImportKeyItems) break;
        KeyAssignmentRecord key;
        key.profile = profileId;
        key.fnLayer = exchange::PlainDecimal(doc.AttributeValue(u"fn_layer"));
        key.keyCode = exchange::PlainDecimal(doc.AttributeValue(u"key_code"));
        key.layoutValue = exchange::PlainDecimal(doc.AttributeValue(u"layout_value"));
        key.layoutDesc = exchange::BoundedText(doc, u"layout_desc");
        key.macroType = exchange::PlainDecimal(doc.AttributeValue(u"macro_type"));
        key.macroValue = exchange::PlainDecimal(doc.AttributeValue(u"macro_value"));
        key.macroValue2 = exchange::PlainDecimal(doc.AttributeValue(u"macro_value2"));
        key.macroValue3 = exchange::PlainDecimal(doc.AttributeValue(u"macro_value3"));
        key.macroDesc = exchange::BoundedText(doc, u"macro_desc");
        if (key.macroType == DataStore::kMacroKeyType) {
            const auto mapped = macroIds.find(key.macroValue);
            if (mapped != macroIds.end()) key.macroValue = mapped->second;
        }
        // Items the store skips on purpose (no key, the default function)
        // answer 0 too; only a refused insert stops the import.
        const bool stored = key.keyCode == 0 || (key.macroValue == 0 && key.macroValue2 == 0);
        if (!stored && store.SaveKeyAssignment(key) <= 0) {
            cause = StoreFailure(store);
            return false;
        }
    }
    doc.LeaveElement();
    return true;
}

// True when the profile's first keyitems child comes before its
// profileinfo child (a file without profileinfo reads its key items as
// they are).
bool KeyItemsBeforeInfo(const CString& text) {
    XmlDoc doc(text.c_str());
    if (!doc.FindElement(u"profile") || !doc.EnterElement()) return false;
    bool keyItemsSeen = false;
    while (doc.FindElement()) {
        const CString name = doc.TagName();
        if (name.Compare(u"profileinfo") == 0) return keyItemsSeen;
        if (name.Compare(u"keyitems") == 0) keyItemsSeen = true;
    }
    return false;
}

}  // namespace

bool ProfileExchange::WriteProfileFile(DataStore& store, int profileId, const CString& name, const CString& path,
                                       CString* cause) {
    XmlDoc doc(exchange::kDeclaration);
    doc.AppendElement(u"profile");
    doc.EnterElement();
    doc.AppendElement(u"profileinfo");
    doc.SetAttributeValue(u"name", name.c_str());
    doc.AppendElement(u"keyitems");
    doc.EnterElement();

    std::vector<KeyAssignmentRecord> keys;
    store.ListKeyAssignments(profileId, kExportedFnLayer, keys);
    // In key order, a macro once per key that plays it.
    std::vector<int> macroIds;
    for (const KeyAssignmentRecord& key : keys) {
        doc.AppendElement(u"item");
        doc.SetAttributeValue(u"fn_layer", key.fnLayer);
        doc.SetAttributeValue(u"key_code", key.keyCode);
        doc.SetAttributeValue(u"layout_value", key.layoutValue);
        doc.SetAttributeValue(u"layout_desc", key.layoutDesc.c_str());
        doc.SetAttributeValue(u"macro_type", key.macroType);
        doc.SetAttributeValue(u"macro_value", key.macroValue);
        doc.SetAttributeValue(u"macro_value2", key.macroValue2);
        doc.SetAttributeValue(u"macro_value3", key.macroValue3);
        doc.SetAttributeValue(u"macro_desc", key.macroDesc.c_str());
        if (key.macroType == DataStore::kMacroKeyType) macroIds.push_back(key.macroValue);
    }
    doc.LeaveElement();

    for (const int macroId : macroIds) {
        MacroRecord macro;
        store.GetMacro(macroId, macro);
        doc.AppendElement(u"macroinfo");
        doc.SetAttributeValue(u"name", macro.name.c_str());
        doc.SetAttributeValue(u"macro_id", macroId);
        doc.SetAttributeValue(u"times", macro.playTimes);
        doc.SetAttributeValue(u"type", macro.delayType);
        doc.SetAttributeValue(u"delaytime", macro.delayTime);
        doc.EnterElement();
        doc.AppendElement(u"macroitems");
        doc.EnterElement();
        std::vector<MacroStepRecord> steps;
        store.ListMacroSteps(macroId, steps);
        AppendStepItems(doc, steps);
        doc.LeaveElement();
        doc.LeaveElement();
    }
    return exchange::SaveExchangeDocument(path, doc, cause);
}

ProfileExchange::ImportResult ProfileExchange::ReadProfileFile(DataStore& store, const CString& path) {
    ImportResult result;
    XmlDoc macrosPass;
    if (!exchange::LoadExchangeDocument(path, macrosPass, &result.failure)) return result;
    if (!macrosPass.FindElement(u"profile")) {
        result.failure = u"the file holds no profile";
        return result;
    }
    // The key items are read from a second document over the same text, so
    // both passes see one version of the file.
    XmlDoc keysPass(macrosPass.DocumentText().c_str());
    if (!keysPass.FindElement(u"profile") || !keysPass.EnterElement()) {
        result.failure = u"the file holds no profile";
        return result;
    }
    // The key items are looked for after the profile information: a file
    // with them before it would import as an empty profile.
    if (KeyItemsBeforeInfo(macrosPass.DocumentText())) {
        result.failure = u"its key items come before the profile information";
        return result;
    }

    // Everything in one transaction: a refused write, a full disk or a kill
    // leaves the store as it was.
    DataStore::Transaction transaction(store);
    if (!transaction.IsBegun()) {
        result.failure = StoreFailure(store);
        return result;
    }
    std::unordered_map<int, int> macroIds;
    if (macrosPass.EnterElement() && !ImportMacros(store, macrosPass, macroIds, result, result.failure)) {
        result.newMacros.clear();
        return result;
    }

    ProfileRecord profile;
    profile.name = exchange::FileTitleName(path);
    const int profileId = store.AddProfile(profile);
    if (profileId <= 0) {
        result.failure = StoreFailure(store);
        result.newMacros.clear();
        return result;
    }
    // The profile info element comes first in the file; its name is not used.
    keysPass.FindElement(u"profileinfo");
    if (!ImportKeyItems(store, keysPass, profileId, macroIds, result.failure) || !transaction.Commit()) {
        if (result.failure.IsEmpty()) result.failure = StoreFailure(store);
        result.newMacros.clear();
        return result;
    }
    result.profileId = profileId;
    result.profileName = profile.name;
    return result;
}
