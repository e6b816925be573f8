// The importer the kill test kills: opens a model's store and imports one
// profile file over and over, saying "ready" once before the first import.
//
// Usage: exchange_import_child <data folder> <model> <profile file>
#include <unistd.h>

#include "exchange/ProfileExchange.h"
#include "store/DataStore.h"

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    DataStore store;
    if (!store.OpenOrCreate(CString::FromUtf8(argv[1]), CString::FromUtf8(argv[2]))) return 1;
    if (::write(STDOUT_FILENO, "ready\n", 6) != 6) return 3;
    const CString file = CString::FromUtf8(argv[3]);
    for (;;) {
        if (ProfileExchange::ReadProfileFile(store, file).profileId <= 0) return 4;
    }
}
