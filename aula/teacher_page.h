#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>

#include "aula/beast.h"
#include "aula/class_record.h"
#include "aula/teacher_key.h"
#include "resultados/store.h"
#include "sistema/worker_thread.h"

// The teacher's page: its file is open to anyone, but all it shows and does goes through requests under
// /profesor/ that carry the class's key. Reports are read from the store on a thread of their own, so the
// server's loop never waits on the disk.
namespace aula {

class TeacherPage {
  public:
    using Request = names::http::request<names::http::empty_body>;
    using Response = names::http::response<names::http::string_body>;
    // Called with the response, on the server's loop or on the reports' thread.
    using Reply = std::function<void(Response)>;

    struct Actions {
        std::function<void(const std::string& name)> expel;
        std::function<void()> end_class;
    };

    TeacherPage(ClassRecord& record, std::string key, Actions actions);
    ~TeacherPage();
    TeacherPage(const TeacherPage&) = delete;
    TeacherPage& operator=(const TeacherPage&) = delete;

    // The address the pupils open, said on the page with its QR code (an SVG picture; empty without one).
    // Set once, before the first request.
    void show_pupils_address(std::string address, std::string qr_svg);
    // Whether the path (without its query) is the teacher's.
    static bool wants(std::string_view path);
    void serve(const Request& request, const std::string& address, const Reply& reply);

  private:
    void answer(const Request& request, std::string_view path, std::string_view query, const Reply& reply);
    void in_background(std::function<void()> job);
    void work(std::stop_token stop);
    resultados::Store& store();

    ClassRecord& record_;
    std::string key_;
    Actions actions_;
    std::string pupils_address_;
    std::string pupils_qr_;
    WrongKeys wrong_keys_;
    std::mutex mutex_;  // the wrong keys, and the jobs below
    std::condition_variable_any wake_;
    std::deque<std::function<void()>> jobs_;
    std::unique_ptr<resultados::Store> store_;  // the reports' own connection, on their thread only
    sistema::WorkerThread worker_;
};

// A query's value for that name, percent-decoded; empty when it is not there.
std::string query_value(std::string_view query, std::string_view name);

}  // namespace aula
