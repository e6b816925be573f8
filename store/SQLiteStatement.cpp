/*
 * Wraps one sqlite3_stmt handle. SQLiteDB::Prepare, a friend, writes the handle. The bind and step
 * calls pass straight to the SQLite C API, and the column readers check the index against the
 * result's column count before reading. Finalize releases the handle and nulls it, so the
 * destructor or a later Prepare never finalises it twice. Every call checks for a missing handle
 * first: SQLITE_MISUSE for the others, and 0, null or -1 for the readers.
 */
#include "store/SQLiteStatement.h"

#include <sqlite3.h>

#include "store/SQLiteDB.h"
#include "ui/base/CString.h"

// The header repeats SQLite's step codes so callers need not include sqlite3.h; these asserts keep
// the two equal at compile time.
static_assert(SQLiteStatement::kRow == SQLITE_ROW);
static_assert(SQLiteStatement::kDone == SQLITE_DONE);

SQLiteStatement::~SQLiteStatement() {
    Finalize();
}

int SQLiteStatement::BindInt(int index, int value) {
    if (!m_handle) return SQLiteDB::kMisuse;
    return sqlite3_bind_int(m_handle, index, value);
}

int SQLiteStatement::BindText(int index, const char* utf8Text, int byteLength) {
    if (!m_handle) return SQLiteDB::kMisuse;
    // Transient: SQLite takes its own copy, since the UTF-8 buffers are
    // conversions that do not outlive the call.
    return sqlite3_bind_text(m_handle, index, utf8Text ? utf8Text : "", utf8Text ? byteLength : 0, SQLITE_TRANSIENT);
}

// The UTF-8 copy lives only until this returns, which the transient binding of the other overload
// allows; its byte size is passed, so the text is not measured again.
int SQLiteStatement::BindText(int index, const CString& text) {
    const std::string utf8 = text.ToUtf8();
    return BindText(index, utf8.c_str(), static_cast<int>(utf8.size()));
}

int SQLiteStatement::Step() {
    if (!m_handle) return SQLiteDB::kMisuse;
    return sqlite3_step(m_handle);
}

int SQLiteStatement::ColumnInt(int col) const {
    // An out-of-range index reads as 0, the same value SQLite gives for a NULL column, so the two
    // cannot be told apart from the result alone.
    if (!m_handle || col < 0 || col >= ColumnCount()) return 0;
    return sqlite3_column_int(m_handle, col);
}

const char* SQLiteStatement::ColumnText(int col) const {
    // The pointer belongs to SQLite and stays valid only until the next step, reset or finalise of
    // this statement.
    if (!m_handle || col < 0 || col >= ColumnCount()) return nullptr;
    return reinterpret_cast<const char*>(sqlite3_column_text(m_handle, col));
}

// Converts at once, so the returned string outlives the current row.
CString SQLiteStatement::ColumnString(int col) const {
    const char* text = ColumnText(col);
    return text ? CString::FromUtf8(text) : CString();
}

int SQLiteStatement::ColumnCount() const {
    return m_handle ? sqlite3_column_count(m_handle) : 0;
}

// A linear search over the result's column names; when two columns share a name, the first one
// wins.
int SQLiteStatement::ColumnIndex(const char* name) const {
    const int count = ColumnCount();
    for (int col = 0; col < count; ++col) {
        const char* columnName = sqlite3_column_name(m_handle, col);
        if (columnName && sqlite3_stricmp(columnName, name) == 0) return col;
    }
    return -1;
}

int SQLiteStatement::Finalize() {
    if (!m_handle) return SQLiteDB::kMisuse;
    // sqlite3_finalize releases the statement whatever it answers (its code
    // repeats the last step's error), so the handle is gone either way.
    const int rc = sqlite3_finalize(m_handle);
    m_handle = nullptr;
    return rc;
}
