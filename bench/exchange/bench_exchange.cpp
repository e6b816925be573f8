// The exchange documents at scale: building an export of 40,000 items with
// the document engine, and reading one back attribute by attribute, each
// against a baseline on the same document: plain string building for the
// export (the least any writer must do) and the expat parser with its
// attribute callbacks for the import. The ratios are what to watch.
#include <benchmark/benchmark.h>
#include <expat.h>

#include <string>

#include "xml/XmlDoc.h"
#include "xml/XmlEncoding.h"

namespace {

constexpr int kItems = 40000;
constexpr int kItemsPerMacro = 160;

// The export: macroinfo elements of 160 step items each, as a profile file
// holds them.
XmlDoc BuildExport() {
    XmlDoc doc(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
    doc.AppendElement(u"profile");
    doc.EnterElement();
    for (int done = 0; done < kItems; done += kItemsPerMacro) {
        doc.AppendElement(u"macroinfo");
        doc.SetAttributeValue(u"name", u"macro & more");
        doc.SetAttributeValue(u"macro_id", done);
        doc.EnterElement();
        doc.AppendElement(u"macroitems");
        doc.EnterElement();
        for (int i = 0; i < kItemsPerMacro; ++i) {
            doc.AppendElement(u"item");
            doc.SetAttributeValue(u"desc", u"A");
            doc.SetAttributeValue(u"type", 2 + i % 2);
            doc.SetAttributeValue(u"value", 4);
            doc.SetAttributeValue(u"delay_time", 10);
        }
        doc.LeaveElement();
        doc.LeaveElement();
    }
    return doc;
}

std::string ExportBytes() {
    const XmlDoc doc = BuildExport();
    bool lossy = false;
    return xmlencoding::Encode(doc.DocumentText().view(), xmlencoding::kCodePageUtf8, &lossy);
}

void BM_ExportBuild(benchmark::State& state) {
    for (auto _ : state) {
        XmlDoc doc = BuildExport();
        bool lossy = false;
        std::string bytes = xmlencoding::Encode(doc.DocumentText().view(), xmlencoding::kCodePageUtf8, &lossy);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_ExportBuild)->Unit(benchmark::kMillisecond);

// The same bytes written by plain appends, escaping included.
void BM_ExportBaselineStrings(benchmark::State& state) {
    for (auto _ : state) {
        std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<profile>\r\n";
        for (int done = 0; done < kItems; done += kItemsPerMacro) {
            out +=
                "<macroinfo name=\"macro &amp; more\" macro_id=\"" + std::to_string(done) + "\">\r\n<macroitems>\r\n";
            for (int i = 0; i < kItemsPerMacro; ++i)
                out +=
                    "<item desc=\"A\" type=\"" + std::to_string(2 + i % 2) + "\" value=\"4\" delay_time=\"10\"/>\r\n";
            out += "</macroitems>\r\n</macroinfo>\r\n";
        }
        out += "</profile>\r\n";
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_ExportBaselineStrings)->Unit(benchmark::kMillisecond);

// Import: decode, parse, and read every attribute of every item.
void BM_ImportRead(benchmark::State& state) {
    const std::string bytes = ExportBytes();
    for (auto _ : state) {
        XmlDoc doc(CString(xmlencoding::Decode(bytes, xmlencoding::kCodePageUtf8)).c_str());
        long long sum = 0;
        doc.FindElement(u"profile");
        doc.EnterElement();
        while (doc.FindElement(u"macroinfo")) {
            sum += doc.AttributeValue(u"name").GetLength();
            doc.EnterElement();
            doc.FindElement(u"macroitems");
            doc.EnterElement();
            while (doc.FindElement(u"item")) {
                sum += doc.AttributeValue(u"desc").GetLength() + doc.AttributeValue(u"type").GetLength() +
                       doc.AttributeValue(u"value").GetLength() + doc.AttributeValue(u"delay_time").GetLength();
            }
            doc.LeaveElement();
            doc.LeaveElement();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ImportRead)->Unit(benchmark::kMillisecond);

void XMLCALL OnStart(void* user, const XML_Char*, const XML_Char** attributes) {
    auto* sum = static_cast<long long*>(user);
    for (int i = 0; attributes[i]; i += 2)
        *sum += static_cast<long long>(std::char_traits<char>::length(attributes[i + 1]));
}

void BM_ImportBaselineExpat(benchmark::State& state) {
    const std::string bytes = ExportBytes();
    for (auto _ : state) {
        long long sum = 0;
        XML_Parser parser = XML_ParserCreate("UTF-8");
        XML_SetUserData(parser, &sum);
        XML_SetStartElementHandler(parser, OnStart);
        XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), 1);
        XML_ParserFree(parser);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ImportBaselineExpat)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
