// The HTTP client: libcurl easy handles driven by one multi handle on the client's own thread,
// completed back on the awaiting coroutine's executor.

#include "api/service_client.hpp"

#include "transport_init.hpp"

#include <array>
#include <atomic>
#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/execution.hpp>
#include <boost/asio/execution_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/query.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>
#include <curl/curl.h>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace api {

namespace asio = boost::asio;

namespace {

struct TransferOutcome {
  unsigned status = 0;
  std::string body;
  std::optional<std::string> transport_error; // the "Request" error's text
};

using Completion = void(boost::system::error_code, TransferOutcome);

class Registry;

// One request in flight. The curl handle belongs to the client's thread once started; the
// completion part is guarded by `mutex`.
struct Transfer {
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::string url;
  std::string request_body;
  std::string response_body;
  std::array<char, CURL_ERROR_SIZE> error_buffer{};

  std::mutex mutex;
  std::optional<asio::any_completion_handler<Completion>> handler;
  std::optional<asio::any_io_executor> executor; // tracks work while the transfer runs
  asio::cancellation_slot slot;

  Transfer() = default;
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer() {
    if (easy) {
      curl_easy_cleanup(easy);
    }
    curl_slist_free_all(headers);
  }

  // Hands the outcome to the awaiting coroutine, on its executor. Does nothing when the awaiting
  // side is gone (its context shut down) or the outcome was delivered already.
  void complete(boost::system::error_code error, TransferOutcome outcome) {
    std::lock_guard lock(mutex);
    if (!handler || !executor) {
      return;
    }
    auto target = *executor;
    // Posting under the lock keeps the awaiting context's shutdown from slipping in between.
    asio::post(target, [handler = std::move(*handler), work = std::move(*executor), slot = slot,
                        error, outcome = std::move(outcome)]() mutable {
      if (slot.is_connected()) {
        slot.clear();
      }
      std::move(handler)(error, std::move(outcome));
    });
    handler.reset();
    executor.reset();
  }

  // The awaiting context is shutting down: drop the coroutine with it, here, while the context
  // still exists.
  void orphan() {
    std::optional<asio::any_completion_handler<Completion>> dropped;
    std::optional<asio::any_io_executor> work;
    {
      std::lock_guard lock(mutex);
      dropped = std::exchange(handler, std::nullopt);
      work = std::exchange(executor, std::nullopt);
    }
  }
};

// Transfers awaited from one execution context, so that they can be orphaned when it shuts down.
class Registry {
public:
  bool add(const std::shared_ptr<Transfer>& transfer) {
    std::lock_guard lock(mutex_);
    if (shut_down_) {
      return false;
    }
    std::erase_if(transfers_, [](const auto& weak) { return weak.expired(); });
    transfers_.push_back(transfer);
    return true;
  }

  void shutdown() {
    std::vector<std::weak_ptr<Transfer>> pending;
    {
      std::lock_guard lock(mutex_);
      shut_down_ = true;
      pending.swap(transfers_);
    }
    for (const auto& weak : pending) {
      if (auto transfer = weak.lock()) {
        transfer->orphan();
      }
    }
  }

private:
  std::mutex mutex_;
  bool shut_down_ = false;
  std::vector<std::weak_ptr<Transfer>> transfers_;
};

class RegistryService : public asio::execution_context::service {
public:
  static asio::execution_context::id id; // NOLINT: Asio finds services by this member

  explicit RegistryService(asio::execution_context& context)
      : asio::execution_context::service(context), registry_(std::make_shared<Registry>()) {}

  std::shared_ptr<Registry> registry() const { return registry_; }

private:
  void shutdown() override { registry_->shutdown(); }
  std::shared_ptr<Registry> registry_;
};

asio::execution_context::id RegistryService::id;

TransferOutcome transport_failure(CURLcode code, CURL* easy, const char* error_buffer) {
  std::string detail = error_buffer[0] ? error_buffer : curl_easy_strerror(code);
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  TransportFailure failure = TransportFailure::Sending;
  switch (code) {
  case CURLE_OPERATION_TIMEDOUT:
    failure = TransportFailure::Timeout;
    break;
  case CURLE_TOO_MANY_REDIRECTS:
    failure = TransportFailure::Redirect;
    break;
  case CURLE_URL_MALFORMAT:
    failure = TransportFailure::Building;
    break;
  case CURLE_UNSUPPORTED_PROTOCOL:
    // Before a status: a URL curl cannot serve; after one: an answer it cannot read (a 1xx
    // status is interim, so what follows it must be another answer).
    failure = status > 0 ? TransportFailure::Body : TransportFailure::Building;
    break;
  case CURLE_BAD_CONTENT_ENCODING:
    failure = TransportFailure::Decoding;
    break;
  default:
    // Once the status has arrived, what fails is the body.
    failure = status > 0 ? TransportFailure::Body : TransportFailure::Sending;
    break;
  }
  TransferOutcome outcome;
  outcome.transport_error = transport_text(failure, detail);
  return outcome;
}

size_t append_body(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

} // namespace

// The thread that drives every transfer of one client, and the cookie store they share.
class TransferWorker {
public:
  explicit TransferWorker(ClientOptions options) : options_(std::move(options)) {
    initialise_transport();
    share_ = curl_share_init();
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &TransferWorker::lock_share);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &TransferWorker::unlock_share);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    multi_ = curl_multi_init();
    thread_ = std::thread([this] { run(); });
  }

  ~TransferWorker() {
    {
      std::lock_guard lock(queue_mutex_);
      stopping_ = true;
    }
    curl_multi_wakeup(multi_);
    thread_.join();
    curl_multi_cleanup(multi_);
    curl_share_cleanup(share_);
  }

  TransferWorker(const TransferWorker&) = delete;
  TransferWorker& operator=(const TransferWorker&) = delete;

  // A configured easy handle for one POST; none when curl cannot make one.
  std::shared_ptr<Transfer> prepare(std::string url, std::string body) {
    auto transfer = std::make_shared<Transfer>();
    transfer->easy = curl_easy_init();
    if (!transfer->easy) {
      return nullptr;
    }
    transfer->url = std::move(url);
    transfer->request_body = std::move(body);
    const bool has_body = !transfer->request_body.empty();

    auto add_header = [&](const std::string& line) {
      transfer->headers = curl_slist_append(transfer->headers, line.c_str());
    };
    add_header("X-Request-Client: " + options_.client_name);
    add_header("Accept: application/json");
    // An empty value removes the header curl would add by itself.
    add_header(has_body ? "Content-Type: application/json" : "Content-Type:");
    add_header("Expect:");

    CURL* easy = transfer->easy;
    curl_easy_setopt(easy, CURLOPT_URL, transfer->url.c_str());
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer->request_body.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(transfer->request_body.size()));
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &append_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer->response_body);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->error_buffer.data());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // A reused connection that dies before the answer makes curl send the request again. Calls
    // are never retried (a second "create" would create twice), so each call has its own.
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(easy, CURLOPT_SHARE, share_);
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, ""); // the cookie engine, in memory only
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (options_.certificate_authorities_pem) {
      curl_blob blob{options_.certificate_authorities_pem->data(),
                     options_.certificate_authorities_pem->size(), CURL_BLOB_COPY};
      curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    }
    return transfer;
  }

  void start(const std::shared_ptr<Transfer>& transfer) {
    {
      std::lock_guard lock(queue_mutex_);
      if (stopping_) {
        transfer->complete(asio::error::operation_aborted, {});
        return;
      }
      in_flight_.fetch_add(1);
      incoming_.push_back(transfer);
    }
    curl_multi_wakeup(multi_);
  }

  void cancel(const std::shared_ptr<Transfer>& transfer) {
    {
      std::lock_guard lock(queue_mutex_);
      cancelled_.push_back(transfer);
    }
    curl_multi_wakeup(multi_);
  }

  std::size_t in_flight() const { return in_flight_.load(); }

  void clear_cookies() {
    CURL* easy = curl_easy_init();
    if (!easy) {
      return;
    }
    curl_easy_setopt(easy, CURLOPT_SHARE, share_);
    curl_easy_setopt(easy, CURLOPT_COOKIELIST, "ALL");
    curl_easy_cleanup(easy);
  }

private:
  static void lock_share(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<TransferWorker*>(user)->share_locks_[static_cast<std::size_t>(data)].lock();
  }
  static void unlock_share(CURL*, curl_lock_data data, void* user) {
    static_cast<TransferWorker*>(user)->share_locks_[static_cast<std::size_t>(data)].unlock();
  }

  void run() {
    for (;;) {
      std::vector<std::shared_ptr<Transfer>> incoming;
      std::vector<std::shared_ptr<Transfer>> cancelled;
      bool stopping = false;
      {
        std::lock_guard lock(queue_mutex_);
        incoming.swap(incoming_);
        cancelled.swap(cancelled_);
        stopping = stopping_;
      }
      for (auto& transfer : incoming) {
        curl_multi_add_handle(multi_, transfer->easy);
        active_.emplace(transfer->easy, std::move(transfer));
      }
      for (auto& transfer : cancelled) {
        abort(transfer->easy);
      }
      if (stopping) {
        while (!active_.empty()) {
          abort(active_.begin()->first);
        }
        return;
      }

      int running = 0;
      curl_multi_perform(multi_, &running);
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        if (message->msg == CURLMSG_DONE) {
          finish(message->easy_handle, message->data.result);
        }
      }
      curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }
  }

  // Takes a running transfer off the multi handle; none when it has ended already.
  std::shared_ptr<Transfer> take_active(CURL* easy) {
    auto found = active_.find(easy);
    if (found == active_.end()) {
      return nullptr;
    }
    auto transfer = std::move(found->second);
    active_.erase(found);
    curl_multi_remove_handle(multi_, easy);
    return transfer;
  }

  void abort(CURL* easy) {
    if (auto transfer = take_active(easy)) {
      transfer->complete(asio::error::operation_aborted, {});
      in_flight_.fetch_sub(1);
    }
  }

  void finish(CURL* easy, CURLcode result) {
    auto transfer = take_active(easy);
    if (!transfer) {
      return;
    }
    TransferOutcome outcome;
    if (result == CURLE_OK) {
      long status = 0;
      curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
      outcome.status = static_cast<unsigned>(status);
      outcome.body = std::move(transfer->response_body);
    } else {
      outcome = transport_failure(result, easy, transfer->error_buffer.data());
    }
    transfer->complete({}, std::move(outcome));
    in_flight_.fetch_sub(1); // after the outcome was posted: see calls_in_flight
  }

  ClientOptions options_;
  CURLSH* share_ = nullptr;
  CURLM* multi_ = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> share_locks_;

  std::mutex queue_mutex_;
  std::vector<std::shared_ptr<Transfer>> incoming_;
  std::vector<std::shared_ptr<Transfer>> cancelled_;
  bool stopping_ = false;

  std::map<CURL*, std::shared_ptr<Transfer>> active_; // the worker thread's own
  std::atomic<std::size_t> in_flight_{0};
  std::thread thread_;
};

namespace {

// Aborts a transfer when the awaiting coroutine is cancelled.
struct CancelTransfer {
  std::weak_ptr<Transfer> transfer;
  std::weak_ptr<TransferWorker> worker;

  void operator()(asio::cancellation_type type) const {
    if (type == asio::cancellation_type::none) {
      return;
    }
    auto t = transfer.lock();
    auto w = worker.lock();
    if (t && w) {
      w->cancel(t);
    }
  }
};

} // namespace

struct ServiceClient::Impl {
  std::string base_url;
  std::shared_ptr<TransferWorker> worker;

  template <class Handler> void launch(const std::shared_ptr<Transfer>& transfer, Handler handler) {
    asio::any_io_executor executor = asio::get_associated_executor(handler);
    auto& context = asio::query(executor, asio::execution::context);
    auto registry = asio::use_service<RegistryService>(context).registry();
    auto slot = asio::get_associated_cancellation_slot(handler);
    {
      std::lock_guard lock(transfer->mutex);
      transfer->executor = asio::prefer(executor, asio::execution::outstanding_work.tracked);
      transfer->handler.emplace(std::move(handler));
      if (slot.is_connected()) {
        transfer->slot = slot;
        slot.template emplace<CancelTransfer>(CancelTransfer{transfer, worker});
      }
    }
    if (!registry->add(transfer)) {
      transfer->orphan();
      return;
    }
    worker->start(transfer);
  }
};

ServiceClient::ServiceClient(std::string base_url, ClientOptions options)
    : impl_(std::make_shared<Impl>()) {
  impl_->base_url = std::move(base_url);
  impl_->worker = std::make_shared<TransferWorker>(std::move(options));
}

ServiceClient::~ServiceClient() = default;

const std::string& ServiceClient::base_url() const {
  return impl_->base_url;
}

void ServiceClient::clear_cookies() {
  impl_->worker->clear_cookies();
}

std::size_t ServiceClient::calls_in_flight() const {
  return impl_->worker->in_flight();
}

asio::awaitable<base::Result<HttpAnswer, ServiceCallError>> ServiceClient::post(std::string path,
                                                                                std::string body) {
  auto transfer = impl_->worker->prepare(impl_->base_url + path, std::move(body));
  if (!transfer) {
    co_return base::Err{ServiceCallError::request(
        transport_text(TransportFailure::Building, "the HTTP client could not be created"))};
  }
  // The initiation holds the client's I/O thread alive until the transfer has ended. It is a named
  // object, not a temporary of the co_await expression: GCC 12 destroys such temporaries twice.
  auto launch = [impl = impl_, transfer](auto handler) {
    impl->launch(transfer, std::move(handler));
  };
  auto token = asio::as_tuple(asio::use_awaitable);
  std::tuple<boost::system::error_code, TransferOutcome> completion =
      co_await asio::async_initiate<decltype(token), Completion>(std::move(launch), token);
  auto& [error, outcome] = completion;
  if (error) {
    throw boost::system::system_error(error);
  }
  if (outcome.transport_error) {
    co_return base::Err{ServiceCallError::request(std::move(*outcome.transport_error))};
  }
  co_return HttpAnswer{outcome.status, std::move(outcome.body)};
}

void initialise_transport() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace api
