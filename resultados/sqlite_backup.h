#pragma once

#include <sqlite3.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

// Keeping a SQLite store's file safe: a whole copy of it at any moment, and the file put back at its path
// when it was removed or replaced while open. Only the SQLite store includes it.
namespace resultados::sqlite {

// Which file a path names: two paths, or one path at two moments, name the same file when these agree.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    friend bool operator==(const FileId&, const FileId&) = default;
};

// The file at the path now, if any.
std::optional<FileId> file_at(const std::string& path);

// Writes the whole database the connection has open into a new file at `target`, as it stood at one moment
// however busy its writers are (SQLite's online backup API), readable by its owner only. The copy is made
// beside the target and only then put in its place, so a failed copy leaves nothing; a target that is there
// already is not overwritten. With `one_file`, the copy keeps no journal of its own: one file holds it all.
// Throws Failure, or StoreError for what the file system refused.
void copy_database(sqlite3* from, const std::string& target, bool one_file);

// What was at a store's path when its open file was no longer there.
enum class Vanished {
    nothing,    // the file is where it was
    put_back,   // it was gone: it is back, whole, from the open connection
    set_aside,  // another file had taken its place: that one was moved aside, and ours put back
    followed,   // another store of ours stands there (put back by another connection): use that one
};

// Looks at the path and, if the open file is no longer there, puts it back from the connection. A store is
// told from a stranger by its application id; `aside` says where a stranger in the way was moved. Throws
// Failure or StoreError when it cannot.
Vanished put_back_if_gone(sqlite3* open, const std::string& path, const FileId& opened,
                          std::int64_t application_id, std::string& aside);

// What put_back_if_gone did, as the teacher is told it; empty for nothing.
std::string told(Vanished what, const std::string& path, const std::string& aside);

// Whether the file at the path is a SQLite database with that application id.
bool is_ours(const std::string& path, std::int64_t application_id);

// SQLite removes a file's journal by its name when the last connection closes: after the file was removed and
// put back, that name is the new file's. A connection keeps it (empty once the last has closed), unless
// told, as it closes on a file still in its place, that the name is its own.
void keep_journal_on_close(sqlite3* db, bool keep = true);

// Makes the folders on the way to a file, private to their owner: results are personal data. Throws
// StoreError.
void make_private_folders(const std::string& path);

}  // namespace resultados::sqlite
