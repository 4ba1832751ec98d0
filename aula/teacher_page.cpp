/*
 * Answers the teacher's requests: serve checks the key and the origin, and answer picks the reply
 * by method and path. What is already in memory is answered at once, while class lists and reports
 * are queued as jobs for one worker thread, which opens the store and replies from there. One
 * mutex guards both the count of wrong keys and the queue. The store has no lock, because the jobs
 * that use it run one after another on that thread.
 */
#include "aula/teacher_page.h"

#include <charconv>

#include "aula/download_name.h"
#include "aula/host_names.h"
#include "aula/http_response.h"
#include "aula/json.h"
#include "resultados/open.h"
#include "resultados/report.h"

namespace aula {

using namespace names;

namespace {

// The header a request of the teacher's page carries its key in: a page elsewhere cannot set it without
// asking first, and nothing here says yes.
constexpr std::string_view key_header = "X-Clave";

// What the teacher's page answers is the class's own: never kept by a cache.
TeacherPage::Response response(const TeacherPage::Request& request, http::status status, std::string body,
                               std::string_view type = plain_text) {
    return http_response(request, status, std::move(body), type, Caching::never);
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Writes the classes as a JSON array in the order given. Numbers go in directly, and texts through
// append_json.
std::string class_list_json(const std::vector<resultados::ClassSummary>& classes,
                            const std::string& current) {
    std::string out = "[";
    for (const resultados::ClassSummary& c : classes) {
        // Longer than the opening bracket means a class is already written, so a comma is due.
        if (out.size() > 1) out += ',';
        out += "{\"id\":" + std::to_string(c.id) + ",\"nombre\":";
        append_json(out, c.name);
        out += ",\"empieza\":" + std::to_string(c.started) + ",\"termina\":" + std::to_string(c.ended) +
               ",\"alumnos\":" + std::to_string(c.pupils) + ",\"banco\":";
        // A class played with several banks says so rather than naming one of them.
        const bool several = c.banks > 1;
        append_json(out, several ? "varios bancos" : c.bank);
        out += ",\"sha256\":";
        append_json(out, several ? "" : c.bank_sha256);
        // The running class is recognised by its name, not its id.
        out += ",\"esta\":" + std::string(c.name == current ? "true" : "false") + "}";
    }
    return out + "]";
}

}  // namespace

// The first pair with that name wins, and names are compared undecoded. In
// "alumno=Ana+Mar%C3%ADa&x=1", asking for alumno gives "Ana María".
std::string query_value(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        const std::string_view pair = query.substr(0, query.find('&'));
        // Takes the pair and its '&' away; the minimum covers the last pair, which has no '&'
        // after it.
        query.remove_prefix(std::min(query.size(), pair.size() + 1));
        // The '=' must come right after the name, so "clases=1" is not taken for clase, and a name
        // without '=' is passed over.
        if (!pair.starts_with(name) || pair.size() <= name.size() || pair[name.size()] != '=') continue;
        std::string value;
        for (std::size_t i = name.size() + 1; i < pair.size(); ++i) {
            if (pair[i] == '+') {
                value += ' ';
            } else if (pair[i] == '%' && i + 2 < pair.size() + 0 && hex_digit(pair[i + 1]) >= 0 &&
                       hex_digit(pair[i + 2]) >= 0) {
                // Each escape gives one byte: C3 is 12 * 16 + 3 = 195. A letter of several bytes
                // comes together from several escapes.
                value += static_cast<char>(hex_digit(pair[i + 1]) * 16 + hex_digit(pair[i + 2]));
                i += 2;
            } else {
                // A '%' without two hexadecimal digits after it lands here and is kept as it
                // stands.
                value += pair[i];
            }
        }
        return value;
    }
    return {};
}

// The thread may enter work at once, so worker_ is declared last in the class: the mutex, the
// queue and the store pointer exist before it starts.
TeacherPage::TeacherPage(ClassRecord& record, std::string key, Actions actions)
    : record_(record),
      key_(std::move(key)),
      actions_(std::move(actions)),
      worker_([this](std::stop_token stop) { work(stop); }) {}

// Stopped before the members are destroyed, since work uses the mutex, the queue and the store.
TeacherPage::~TeacherPage() { worker_.stop(); }

// Neither this nor answer takes the lock for these two strings, which is why they must be set
// before requests arrive.
void TeacherPage::show_pupils_address(std::string address, std::string qr_svg) {
    pupils_address_ = std::move(address);
    pupils_qr_ = std::move(qr_svg);
}

bool TeacherPage::wants(std::string_view path) { return path.starts_with("/profesor/"); }

// The order of the checks matters: a missing key and a foreign origin are refused before the count
// is touched, and the limit is looked at before the key is compared.
void TeacherPage::serve(const Request& request, const std::string& address, const Reply& reply) {
    std::string_view target = request.target();
    const std::size_t question = target.find('?');
    const std::string_view path = target.substr(0, question);
    const std::string_view query = question == std::string_view::npos ? "" : target.substr(question + 1);
    // A request with no key, or from another site's page, is no guess: refused without counting, so that
    // no page the teacher happens to open can lock the teacher out.
    if (request[key_header].empty())
        return reply(response(request, http::status::unauthorized, "Falta la clave del profesorado.\n"));
    // A request without an Origin header goes on, as browsers leave it out of ordinary GET
    // requests to the same site.
    if (const auto origin = request.find(http::field::origin);
        origin != request.end() && !same_origin(origin->value(), request[http::field::host]))
        return reply(response(request, http::status::forbidden,
                              "Solo la página del profesorado de esta clase puede pedir esto.\n"));
    {
        // Held from the limit to the count, so that tries arriving together cannot all pass before
        // one is counted. It must be released before answer, which may queue a job and lock the
        // same mutex again.
        const std::lock_guard lock(mutex_);
        const auto now = WrongKeys::Clock::now();
        if (!wrong_keys_.may_try(address, now)) {
            Response r = response(request, http::status::too_many_requests,
                                  "Demasiadas claves equivocadas: espere un minuto.\n");
            r.set(http::field::retry_after, "60");
            return reply(std::move(r));
        }
        if (!same_key(request[key_header], key_)) {
            wrong_keys_.wrong(address, now);
            return reply(response(request, http::status::unauthorized,
                                  "La clave del profesorado no es la de esta clase.\n"));
        }
        // Remembers the address, so that it can still get in when wrong keys from elsewhere reach
        // the common limit.
        wrong_keys_.right(address, now);
    }
    answer(request, path, query, reply);
}

// Expects a key already checked. Method and path must both match, so a GET of an action's path
// falls through to the 404.
void TeacherPage::answer(const Request& request, std::string_view path, std::string_view query,
                         const Reply& reply) {
    const bool get = request.method() == http::verb::get;
    const bool post = request.method() == http::verb::post;
    if (get && path == "/profesor/estado")
        return reply(response(request, http::status::ok, record_.view_json(), "application/json"));
    if (get && path == "/profesor/direccion")
        return reply(response(request, http::status::ok, pupils_address_, "text/plain; charset=utf-8"));
    if (get && path == "/profesor/qr.svg")
        return reply(pupils_qr_.empty() ? response(request, http::status::not_found, "Sin código QR.\n")
                                        : response(request, http::status::ok, pupils_qr_, "image/svg+xml"));
    if (post && path == "/profesor/expulsar") {
        const std::string name = query_value(query, "alumno");
        actions_.expel(name);
        return reply(response(request, http::status::no_content, {}));
    }
    if (post && path == "/profesor/terminar") {
        // The reply is handed over before the class is ended, so it does not depend on what ending
        // does.
        reply(response(request, http::status::no_content, {}));
        return actions_.end_class();
    }
    const bool listing = get && path == "/profesor/clases";
    const bool report = get && path == "/profesor/informe";
    // Unknown paths leave here, so the conflict below is told only to the two requests that need
    // the store.
    if (!listing && !report) return reply(response(request, http::status::not_found, "No existe.\n"));
    if (!record_.store_location())
        return reply(response(request, http::status::conflict,
                              "esta clase no guarda resultados (--sin-resultados).\n"));
    // The job runs after this call has returned, when the request and the views into it may be
    // gone; it therefore owns a copy and the decoded values.
    const Request copy = request;
    const std::string wanted = query_value(query, "clase");
    const std::string format = query_value(query, "formato");
    in_background([this, copy, listing, wanted, format, reply] {
        try {
            // Opened inside the try, so a store that cannot be opened is answered as unavailable,
            // like one that fails while being read.
            resultados::Store& kept = store();
            if (listing)
                return reply(response(copy, http::status::ok,
                                      class_list_json(kept.classes(), record_.class_name()),
                                      "application/json"));
            // This class's latest answers are in the store before its report is read.
            if (wanted.empty()) record_.flush();
            // Without a clase in the query the report is of the running class.
            const auto chosen = kept.find_class(wanted.empty() ? record_.class_name() : wanted);
            if (!chosen)
                return reply(response(copy, http::status::not_found,
                                      "esa clase no está en el almacén de resultados.\n"));
            // Every other format, or none, gives CSV.
            const bool xlsx = format == "xlsx";
            const resultados::Report report = resultados::read_report(kept, *chosen, record_.option_order());
            Response r = xlsx ? response(copy, http::status::ok, resultados::xlsx_report(report),
                                         "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")
                              : response(copy, http::status::ok, resultados::csv_report(report),
                                         "text/csv; charset=utf-8");
            r.set(http::field::content_disposition,
                  attachment(report_file_name(chosen->name, chosen->started, xlsx ? "xlsx" : "csv")));
            reply(std::move(r));
        } catch (const resultados::StoreError& error) {
            store_.reset();  // opened again on the next request: the store may be back by then
            reply(response(copy, http::status::service_unavailable, std::string(error.what()) + ".\n"));
        } catch (const std::exception& error) {
            reply(response(copy, http::status::internal_server_error,
                           std::string("ha fallado al hacerlo (") + error.what() + ").\n"));
        }
    });
}

// Opened at the first need and kept for later jobs. To be called from jobs only, as it takes no
// lock; answer has checked that there is a location before queueing one.
resultados::Store& TeacherPage::store() {
    if (!store_) store_ = resultados::open_store(*record_.store_location(), resultados::Opening::existing);
    return *store_;
}

void TeacherPage::in_background(std::function<void()> job) {
    {
        const std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    // Notified with the lock already released, so the woken thread does not have to wait for it.
    wake_.notify_one();
}

// Takes jobs in the order they came, one at a time. The lock is held around the queue but not
// while a job runs.
void TeacherPage::work(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    for (;;) {
        // Wakes for a job or for a stop, even with an empty queue; the next line tells which.
        wake_.wait(lock, stop, [this] { return !jobs_.empty(); });
        // A stop wins over waiting jobs: those still queued are left without a reply.
        if (stop.stop_requested()) return;
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        // Without this, a slow report would hold up each request that needs its key checked.
        lock.unlock();
        try {
            // A job answers its own failures; what reaches the catch is an exception thrown while
            // making or sending that error reply.
            job();
        } catch (const std::exception&) {
            // A reply that could not be made (memory, say) loses that one answer, not the server.
        }
        // Taken again before the queue is looked at, as the wait requires.
        lock.lock();
    }
}

}  // namespace aula
