#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "store_fixture.h"
#ifdef TRIVEL_PG_TESTS
#include "test_cluster.h"
#endif

// The kinds of store that one suite of tests runs on, each in a place of its own for each test: a file in a
// temporary folder, a database in the throwaway PostgreSQL cluster.
namespace store_test {

class StorePlace {
  public:
    virtual ~StorePlace() = default;
    virtual std::string location() const = 0;
    // A query's first column as text, straight through the database's own library, as another program
    // would read it; unqualified names are the store's tables.
    virtual std::string ask(const std::string& sql) = 0;
    virtual std::string schema_version() = 0;
    // The version this program brings its kind of store to: each kind counts its own steps.
    virtual std::string latest_version() const = 0;
    // References to rows that are gone, one a line (none where the database itself never keeps any).
    virtual std::string broken_references() { return ""; }
};

struct StoreKind {
    const char* name;
    // A fresh place, or none when this kind cannot be tested here (then `why`).
    std::function<std::unique_ptr<StorePlace>()> make;
    const char* why = "";
};

inline std::ostream& operator<<(std::ostream& out, const StoreKind& kind) { return out << kind.name; }

class SqlitePlace : public StorePlace {
  public:
    std::string location() const override { return path_; }
    std::string ask(const std::string& sql) override { return store_test::ask(path_, sql); }
    std::string schema_version() override { return ask("PRAGMA user_version"); }
    std::string latest_version() const override { return "7"; }
    std::string broken_references() override { return ask("PRAGMA foreign_key_check"); }

  private:
    TempFolder folder_;
    std::string path_ = folder_.file("datos/resultados.sqlite");
};

#ifdef TRIVEL_PG_TESTS
class PostgresPlace : public StorePlace {
  public:
    explicit PostgresPlace(const pg_testing::Cluster& cluster) : database_(cluster) {}
    std::string location() const override { return database_.location(); }
    std::string ask(const std::string& sql) override {
        pg::Connection db(location());
        db.exec("SET search_path = trivelmandusa");
        const pg::Result r = db.query(sql);
        return r.rows() > 0 ? r.text(0, 0) : "";
    }
    std::string schema_version() override {
        return ask("SELECT string_agg(version::text, ',') FROM esquema");
    }
    std::string latest_version() const override { return "6"; }

  private:
    pg_testing::ScratchDatabase database_;
};
#endif

inline const StoreKind sqlite_kind{"SQLite", [] { return std::make_unique<SqlitePlace>(); }};
#ifdef TRIVEL_PG_TESTS
inline const StoreKind postgresql_kind{"PostgreSQL",
                                       []() -> std::unique_ptr<StorePlace> {
                                           const auto cluster = pg_testing::cluster();
                                           if (!cluster) return nullptr;
                                           return std::make_unique<PostgresPlace>(*cluster);
                                       },
                                       pg_testing::no_cluster};
#else
inline const StoreKind postgresql_kind{"PostgreSQL", [] { return std::unique_ptr<StorePlace>(); },
                                       "esta compilación no tiene PostgreSQL (libpq-dev y postgresql)"};
#endif

}  // namespace store_test
