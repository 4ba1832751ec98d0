#include "resultados/pg_location.h"

#include <gtest/gtest.h>

namespace {

using resultados::is_postgres_location;
using resultados::masked_location;

TEST(PostgresLocation, UrlsAndKeywordsAreDatabasesPathsAreFiles) {
    for (const char* database : {"postgresql://ana@localhost/aula", "postgres://localhost",
                                 "host=db dbname=aula", "  dbname = aula", "service=aula"})
        EXPECT_TRUE(is_postgres_location(database)) << database;
    for (const char* file : {"resultados.sqlite", "/srv/aula/resultados.sqlite", "./host=x", "datos/a=b", "",
                             "=x", "postgresql:/x", "mysql://x"})
        EXPECT_FALSE(is_postgres_location(file)) << file;
}

TEST(PostgresLocation, APasswordIsNeverShown) {
    const struct {
        const char* location;
        const char* shown;
    } cases[] = {
        {"postgresql://ana@db.local:5433/aula?sslmode=require",
         "postgresql://ana@db.local:5433/aula?sslmode=require"},
        {"postgresql://ana:secreta@db.local/aula", "postgresql://ana:****@db.local/aula"},
        {"postgres://ana:se:cr@eta@db/aula", "postgres://ana:****@db/aula"},
        {"postgresql://db/aula?user=ana&password=secreta&sslmode=disable",
         "postgresql://db/aula?user=ana&password=****&sslmode=disable"},
        {"postgresql://ana:secreta@", "postgresql://ana:****@"},
        {"postgresql:///aula?host=/run/postgresql", "postgresql:///aula?host=/run/postgresql"},
        {"host=db dbname=aula password=secreta user=ana", "host=db dbname=aula password=**** user=ana"},
        {"password = 'con espacio \\' y comilla' dbname=aula", "password = **** dbname=aula"},
        {"dbname=aula password=", "dbname=aula password=****"},
    };
    for (const auto& c : cases) EXPECT_EQ(masked_location(c.location), c.shown) << c.location;
}

}  // namespace
