#include "resultados/sqlite_backup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string_view>

#include "resultados/sqlite_handle.h"
#include "resultados/store.h"
#include "sistema/error_text.h"
#include "sistema/quoted.h"

namespace resultados::sqlite {
namespace {

using sistema::quoted;

StoreError refused(const std::string& what, const std::string& path, int error) {
    return StoreError("no se ha podido " + what + " " + quoted(path) + ": " +
                      sistema::error_text(error, sistema::Doing::writing));
}

// A file made with a name of its own beside the target, removed unless it was linked into place.
class Draft {
  public:
    explicit Draft(const std::string& target) : path_(target + ".XXXXXX") {
        const int made = mkstemp(path_.data());  // readable by its owner only
        if (made < 0) throw refused("preparar la copia junto a", target, errno);
        close(made);
    }
    ~Draft() { unlink(path_.c_str()); }
    Draft(const Draft&) = delete;
    Draft& operator=(const Draft&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

void check(sqlite3* db, int result) {
    if (result != SQLITE_OK && result != SQLITE_DONE)
        throw Failure(sqlite3_extended_errcode(db), sqlite3_errmsg(db));
}

// The whole database into the draft, in one step: one read of the source, so one moment of it.
void back_up(sqlite3* from, const std::string& draft, bool one_file) {
    const Connection to(draft, SQLITE_OPEN_READWRITE);
    std::unique_ptr<sqlite3_backup, int (*)(sqlite3_backup*)> backup(
        sqlite3_backup_init(to.get(), "main", from, "main"), sqlite3_backup_finish);
    if (backup == nullptr) check(to.get(), sqlite3_errcode(to.get()));
    check(to.get(), sqlite3_backup_step(backup.get(), -1));
    check(to.get(), sqlite3_backup_finish(backup.release()));
    if (one_file)
        check(to.get(), sqlite3_exec(to.get(), "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr));
}

// False when something is at the target already: it is left as it is.
bool copy_into_new(sqlite3* from, const std::string& target, bool one_file) {
    const Draft draft(target);
    back_up(from, draft.path(), one_file);
    // A link, unlike a rename, never takes the place of a file that came meanwhile.
    if (link(draft.path().c_str(), target.c_str()) == 0) return true;
    if (errno == EEXIST) return false;
    throw refused("escribir", target, errno);
}

// A name beside the path that nothing has yet: the path, the moment, and a number if need be.
std::string free_name_beside(const std::string& path) {
    const std::string stem = path + ".apartado-" + std::to_string(std::time(nullptr));
    std::string name = stem;
    struct stat ignored {};
    for (int n = 2; lstat(name.c_str(), &ignored) == 0; ++n) name = stem + "-" + std::to_string(n);
    return name;
}

}  // namespace

std::optional<FileId> file_at(const std::string& path) {
    struct stat now {};
    if (stat(path.c_str(), &now) != 0) return std::nullopt;
    return FileId{now.st_dev, now.st_ino};
}

void copy_database(sqlite3* from, const std::string& target, bool one_file) {
    if (!copy_into_new(from, target, one_file))
        throw StoreError(quoted(target) +
                         " ya existe: la copia no lo sobrescribe; dé el nombre de un fichero nuevo");
}

std::string told(Vanished what, const std::string& path, const std::string& aside) {
    switch (what) {
        case Vanished::nothing:
            return {};
        case Vanished::put_back:
            return "el fichero de resultados " + quoted(path) +
                   " había desaparecido: se ha vuelto a escribir entero en su sitio, sin perder nada";
        case Vanished::set_aside:
            return "otro fichero había ocupado el sitio de " + quoted(path) + ": se ha apartado como " +
                   quoted(aside) +
                   " y el almacén se ha vuelto a escribir entero en su sitio, sin perder nada";
        case Vanished::followed:
            return "en el sitio de " + quoted(path) +
                   " hay ahora otro almacén de resultados: se sigue guardando en él";
    }
    return {};
}

// Read from the file's header, not through SQLite: a journal left beside the path by the file that was there
// before would be read as this file's own.
bool is_ours(const std::string& path, std::int64_t application_id) {
    std::ifstream in(path, std::ios::binary);
    std::array<unsigned char, 72> header{};
    if (!in.read(reinterpret_cast<char*>(header.data()), header.size())) return false;
    constexpr std::string_view magic{"SQLite format 3\0", 16};
    if (!std::equal(magic.begin(), magic.end(), header.begin())) return false;
    const std::int64_t id =
        (std::int64_t{header[68]} << 24) | (header[69] << 16) | (header[70] << 8) | header[71];
    return id == application_id;
}

void keep_journal_on_close(sqlite3* db, bool keep) {
    int persist = keep ? 1 : 0;
    sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    sqlite3_exec(db, "PRAGMA journal_size_limit = 0", nullptr, nullptr, nullptr);
}

void make_private_folders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            throw StoreError("no se puede crear la carpeta " + quoted(folder) + " para los resultados");
    }
}

Vanished put_back_if_gone(sqlite3* open, const std::string& path, const FileId& opened,
                          std::int64_t application_id, std::string& aside) {
    const std::optional<FileId> now = file_at(path);
    if (now == opened) return Vanished::nothing;
    if (now && is_ours(path, application_id)) return Vanished::followed;
    if (now) {
        aside = free_name_beside(path);
        if (rename(path.c_str(), aside.c_str()) != 0) throw refused("apartar el fichero", path, errno);
    }
    make_private_folders(path);
    // The journal beside the path is the vanished file's: the file put back must not take it for its own.
    for (const char* journal : {"-wal", "-shm"}) unlink((path + journal).c_str());
    // Another process of the same store may have put it back first: its copy is as whole as ours.
    if (!copy_into_new(open, path, false)) return Vanished::followed;
    return now ? Vanished::set_aside : Vanished::put_back;
}

}  // namespace resultados::sqlite
