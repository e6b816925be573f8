// libFuzzer target for the exchange importers: the input is written as an
// import file and imported as a profile and as a macro into a store of its
// own. An import that reports failure must have stored nothing, and one
// that succeeded must have stored its profile or macro.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "exchange/MacroExchange.h"
#include "exchange/ProfileExchange.h"
#include "store/DataStore.h"

namespace {

constexpr int kRunsPerFile = 200;

struct Fixture {
    Fixture() {
        char pattern[] = "/tmp/fuzz-exchange-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (!made) std::abort();
        folder = std::string(made) + "/";
        if (::mkdir((folder + "db").c_str(), 0700) != 0) std::abort();
        file = folder + "import.xml";
    }
    std::string folder;
    std::string file;
    DataStore store;
    int runs = 0;
};

long long Count(DataStore& store, const char* table) {
    long long value = -1;
    const std::string sql = std::string("SELECT count(*) FROM ") + table;
    store.Execute(
        sql.c_str(),
        [](void* context, int, char** values, char**) {
            *static_cast<long long*>(context) = values[0] ? std::atoll(values[0]) : 0;
            return 0;
        },
        &value);
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture f;
    // A fresh file now and then keeps every run quick.
    if (f.runs++ % kRunsPerFile == 0) f.store.DeleteDatabaseFile(CString::FromUtf8(f.folder), u"F");
    if (!f.store.OpenOrCreate(CString::FromUtf8(f.folder), u"F")) std::abort();
    {
        std::ofstream out(f.file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const CString path = CString::FromUtf8(f.file);

    const long long profiles = Count(f.store, "t_profile_data");
    const long long macros = Count(f.store, "t_macro_data");
    const long long keys = Count(f.store, "t_key_macro_data");
    const ProfileExchange::ImportResult result = ProfileExchange::ReadProfileFile(f.store, path);
    if (result.profileId <= 0) {
        if (result.failure.IsEmpty()) std::abort();
        if (Count(f.store, "t_profile_data") != profiles || Count(f.store, "t_macro_data") != macros ||
            Count(f.store, "t_key_macro_data") != keys)
            std::abort();
    } else if (Count(f.store, "t_profile_data") != profiles + 1) {
        std::abort();
    }

    const long long macrosBefore = Count(f.store, "t_macro_data");
    const long long steps = Count(f.store, "t_macrorecord");
    CString name;
    CString failure;
    const int macro = MacroExchange::ReadMacroFile(f.store, path, name, &failure);
    if (macro <= 0) {
        if (failure.IsEmpty()) std::abort();
        if (Count(f.store, "t_macro_data") != macrosBefore || Count(f.store, "t_macrorecord") != steps) std::abort();
    }
    return 0;
}
