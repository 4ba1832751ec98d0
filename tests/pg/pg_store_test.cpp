#include "resultados/pg_store.h"

#include <gmock/gmock.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <limits>

#include "cutting_proxy.h"
#include "store_fixture.h"
#include "test_cluster.h"

namespace store_test {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

class PgStore : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!cluster) GTEST_SKIP() << pg_testing::no_cluster;
        database.emplace(*cluster);
    }

    std::string location() const { return database->location(); }
    std::string message_of_opening(const std::string& where, Opening opening = Opening::create) {
        try {
            open_pg_store(where, opening);
        } catch (const StoreError& e) {
            return e.what();
        }
        return "(opened)";
    }
    // A query's first column, straight through libpq, as another program would read the database.
    std::string ask(const std::string& sql) {
        pg::Connection db(location());
        const pg::Result r = db.query(sql);
        return r.rows() > 0 ? r.text(0, 0) : "";
    }
    // A role that logs in with a password, over TCP; dropped with the cluster.
    std::string role_with_password(const std::string& password) {
        const std::string role = "maestra_" + database->name();
        pg::Connection admin(cluster->over_socket("postgres"));
        admin.exec(("CREATE ROLE " + role + " LOGIN PASSWORD '" + password + "'; GRANT ALL ON DATABASE " +
                    database->name() + " TO " + role)
                       .c_str());
        pg::Connection(location()).exec(("GRANT ALL ON SCHEMA public TO " + role).c_str());
        return role;
    }

    std::optional<pg_testing::Cluster> cluster = pg_testing::cluster();
    std::optional<pg_testing::ScratchDatabase> database;
};

// Sets an environment variable for one scope.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() { unsetenv(name_); }

  private:
    const char* name_;
};

TEST_F(PgStore, TheUrlFormsAndThePasswordsPlacesAllReachTheDatabaseAndNoPasswordIsShown) {
    const std::string password = "clave secreta";
    const std::string role = role_with_password(password);
    const std::string bare = cluster->url(database->name(), role);
    EXPECT_EQ(
        open_pg_store(cluster->url(database->name(), role + ":clave%20secreta"), Opening::create)->where(),
        "postgresql://" + role + ":****@127.0.0.1:" + cluster->port + "/" + database->name() +
            "?sslmode=disable");
    EXPECT_THAT(message_of_opening(bare), HasSubstr("contraseña"));
    {
        const ScopedVariable variable("PGPASSWORD", password);
        EXPECT_EQ(open_pg_store("postgres" + bare.substr(10), Opening::existing)->where(),
                  "postgres" + bare.substr(10));
    }
    {
        TempFolder folder;
        const std::string file = folder.file("pgpass");
        std::ofstream(file) << "127.0.0.1:" << cluster->port << ":*:" << role << ":" << password << "\n";
        chmod(file.c_str(), 0600);
        const ScopedVariable variable("PGPASSFILE", file);
        EXPECT_EQ(open_pg_store(bare, Opening::existing)->where(), bare);
    }
    const std::string keywords = "host=127.0.0.1 port=" + cluster->port + " dbname=" + database->name() +
                                 " user=" + role + " password='clave secreta' sslmode=disable";
    EXPECT_THAT(open_pg_store(keywords, Opening::existing)->where(),
                AllOf(HasSubstr("password=****"), Not(HasSubstr("secreta"))));
}

TEST_F(PgStore, AServerThatCannotBeReachedOrADatabaseThatIsNotThereIsACleanError) {
    const struct {
        std::string location;
        const char* message;
    } cases[] = {
        {"host=/nonexistent/trivel port=5432 dbname=aula",
         "no se puede conectar con PostgreSQL porque el servidor no responde (libpq: "},
        {cluster->over_socket("falta"),
         "porque la base de datos no existe (libpq: connection to server on socket"},
        {cluster->over_socket(database->name(), "nadie"), "porque el servidor no deja entrar a ese usuario"},
    };
    for (const auto& c : cases)
        EXPECT_THAT(message_of_opening(c.location), HasSubstr(c.message)) << c.location;
    EXPECT_THAT(message_of_opening(location(), Opening::existing),
                HasSubstr("no hay ningún almacén de resultados en «host="));
    EXPECT_EQ(ask("SELECT count(*) FROM pg_namespace WHERE nspname = 'trivelmandusa'"), "0");
}

TEST_F(PgStore, ANewerSchemaOrOneOfAnotherProgramIsRefusedUntouched) {
    open_pg_store(location(), Opening::create);
    pg::Connection db(location());
    db.exec("UPDATE trivelmandusa.esquema SET version = 99");
    EXPECT_THAT(message_of_opening(location()), HasSubstr("una versión más reciente de trivelmandusa"));
    EXPECT_EQ(ask("SELECT version FROM trivelmandusa.esquema"), "99");
    db.exec(
        "DROP SCHEMA trivelmandusa CASCADE; CREATE SCHEMA trivelmandusa; CREATE TABLE trivelmandusa.x (y "
        "int)");
    EXPECT_THAT(message_of_opening(location()), HasSubstr("no es de este programa"));
    EXPECT_EQ(ask("SELECT count(*) FROM pg_tables WHERE schemaname = 'trivelmandusa'"), "1");

    const pg_testing::ScratchDatabase ascii(
        *cluster, "ENCODING 'SQL_ASCII' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0");
    EXPECT_THAT(message_of_opening(ascii.location()), HasSubstr("debe estar en UTF8"));
}

// The reply to COMMIT is lost on the way: the batch is in the database, the store does not know it, and
// sends it again on a new connection.
TEST_F(PgStore, ABatchWhoseCommitReplyWasLostIsSentAgainAndWrittenOnce) {
    const std::string role = role_with_password("clave");
    pg_testing::CuttingProxy proxy(std::stoi(cluster->port));
    const std::string through_proxy = "postgresql://" + role +
                                      ":clave@127.0.0.1:" + std::to_string(proxy.port()) + "/" +
                                      database->name() + "?sslmode=disable";
    auto store = open_pg_store(through_proxy, Opening::create);
    Pupil ana("Ana");
    const std::vector<Event> batch = topic_run(ana);
    proxy.cut_reply_to("COMMIT");
    store->write(batch);
    EXPECT_TRUE(proxy.cut());
    EXPECT_EQ(ask("SELECT count(*) FROM trivelmandusa.vistas"), "3");
    EXPECT_EQ(ask("SELECT count(*) FROM trivelmandusa.respuestas"), "3");
    EXPECT_EQ(ask("SELECT count(*) FROM trivelmandusa.temas"), "1");
    EXPECT_EQ(ask("SELECT count(*) FROM trivelmandusa.alumnos"), "1");
}

// Bytes that are not UTF-8, a NUL, a moment past year 9999: PostgreSQL would refuse the batch on every try,
// and the class's recording would stop there. Only the event that carries them is left out.
TEST_F(PgStore, AnEventPostgresqlCannotHoldIsPassedOverAndTheRestOfItsBatchWritten) {
    auto store = open_pg_store(location(), Opening::create);
    Pupil ana("Ana"), bad_name("Ana\xff"), bad_class("Luis", "1.º\xc3");
    std::vector<Event> batch = {bad_name.joined(), bad_class.joined()};
    for (Event& e : topic_run(ana)) batch.push_back(std::move(e));
    std::get<QuestionShown>(batch[2].what).options[1] = std::string("Merc\0urio", 9);
    batch[5].at = std::numeric_limits<std::int64_t>::max();  // the wrong answer to the second question
    store->write(batch);
    const std::vector<ClassSummary> classes = store->classes();
    ASSERT_EQ(classes.size(), 1u);
    const std::vector<PupilRow> pupils = store->pupils(classes[0].id);
    ASSERT_EQ(pupils.size(), 1u);
    EXPECT_EQ(pupils[0].name, "Ana");
    EXPECT_EQ(store->questions(classes[0].id).size(), 2u);
    EXPECT_EQ(pupils[0].errors, 0);  // its wrong answer went with the moment out of range
    EXPECT_EQ(pupils[0].topics_done, 1);
}

TEST_F(PgStore, TimesAreKeptAsTimestampsWithTimeZone) {
    auto store = open_pg_store(location(), Opening::create);
    Pupil ana("Ana");
    store->write(std::vector<Event>{ana.next(Joined{})});
    EXPECT_EQ(ask("SELECT empieza AT TIME ZONE 'UTC' FROM trivelmandusa.clases"), "1970-01-01 00:00:02");
    EXPECT_EQ(ask("SELECT data_type FROM information_schema.columns WHERE table_schema = 'trivelmandusa' "
                  "AND table_name = 'vistas' AND column_name = 'mostrada'"),
              "timestamp with time zone");
}

}  // namespace
}  // namespace store_test
