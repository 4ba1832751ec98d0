#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <string>

#include "resultados/pg_handle.h"

// The throwaway PostgreSQL cluster that ctest's fixture started (tests/pg/cluster), and a database of its own
// for each test, so that tests running side by side never meet.
namespace pg_testing {

struct Cluster {
    std::string folder;  // its Unix socket is there
    std::string port;
    std::string script;  // tests/pg/cluster

    // libpq's key=value form, over the socket, as the superuser.
    std::string over_socket(const std::string& database, const std::string& user = "postgres") const {
        return "host=" + folder + " port=" + port + " dbname=" + database + " user=" + user;
    }
    // A URL over TCP on the loopback address, where a password is asked for.
    std::string url(const std::string& database, const std::string& user_info) const {
        return "postgresql://" + user_info + "@127.0.0.1:" + port + "/" + database + "?sslmode=disable";
    }
    // Stops or starts the server: the tests of an outage.
    void stop() const { run("stop"); }
    void start() const { run("start"); }

  private:
    void run(const char* what) const {
        const std::string command = "bash '" + script + "' " + what + " '" + folder + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
};

// The cluster named by TRIVEL_PG_CLUSTER (the file that tests/pg/cluster wrote), or none (PostgreSQL is not
// installed, or the test was not started by ctest).
inline std::optional<Cluster> cluster() {
    const char* file = std::getenv("TRIVEL_PG_CLUSTER");
    if (file == nullptr) return std::nullopt;
    std::ifstream in(file);
    Cluster c;
    if (!std::getline(in, c.folder) || !std::getline(in, c.port) || !std::getline(in, c.script))
        return std::nullopt;
    return c;
}

inline constexpr const char* no_cluster =
    "sin PostgreSQL para las pruebas: instale postgresql (tests/setup) y ejecútelas con ctest";

// A database made for one test and dropped after it, with whatever connections are left on it.
class ScratchDatabase {
  public:
    explicit ScratchDatabase(const Cluster& cluster, const std::string& options = "")
        : cluster_(cluster), name_("prueba_" + std::to_string(std::random_device{}())) {
        resultados::pg::Connection admin(cluster_.over_socket("postgres"));
        admin.exec(("CREATE DATABASE " + name_ + " " + options).c_str());
    }
    ~ScratchDatabase() {
        resultados::pg::Connection admin(cluster_.over_socket("postgres"));
        admin.exec(("DROP DATABASE " + name_ + " WITH (FORCE)").c_str());
    }
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;

    const std::string& name() const { return name_; }
    std::string location() const { return cluster_.over_socket(name_); }

  private:
    Cluster cluster_;
    std::string name_;
};

}  // namespace pg_testing
