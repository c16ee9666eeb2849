// A test-only web server for the page outside the window: it serves the
// embedded page files and answers POST /api/{command} through the workspace
// as {"ok": answer} or {"error": text}. It listens on 127.0.0.1 on a port
// the system picks, prints "http://127.0.0.1:PORT/" on one line, and serves
// until it is stopped. Commands go on the window's two lanes: those of the
// project folder's files on one, every other on the other, each lane one
// command at a time in arrival order, so a save is answered during a run
// as the window answers it. Never installed.
//
// Only its own pages may reach the workspace: a request must name this
// server in its Host header (so a page of another site whose name was made
// to point at 127.0.0.1 is refused), and a post that carries an Origin must
// come from this server's own origin (so no other site's page can post a
// command). A client that hangs up before its answer is written costs that
// answer only; the server goes on serving.
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>

#include <fmt/format.h>

#include "desktop/app_state.h"
#include "desktop/command_worker.h"
#include "workspace/edit/json_args.h"
#include "desktop/page_files.h"

namespace {

using zelk::desktop::AppState;
using zelk::desktop::Json;

// Requests of the tests are small; a bigger one is refused.
constexpr std::size_t kMaxRequestBytes = 8u << 20;

struct Request {
  std::string method;
  std::string path;
  std::string host;    // the Host header, empty when missing
  std::string origin;  // the Origin header, empty when missing
  std::string body;
};

std::string lower_case(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool read_request(int fd, Request& request) {
  std::string data;
  char buffer[8192];
  std::size_t header_end = std::string::npos;
  while (header_end == std::string::npos) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0 || data.size() > kMaxRequestBytes) return false;
    data.append(buffer, static_cast<std::size_t>(n));
    header_end = data.find("\r\n\r\n");
  }
  const std::string head = data.substr(0, header_end);
  const std::size_t first_space = head.find(' ');
  const std::size_t second_space = head.find(' ', first_space + 1);
  if (first_space == std::string::npos || second_space == std::string::npos) return false;
  request.method = head.substr(0, first_space);
  request.path = head.substr(first_space + 1, second_space - first_space - 1);
  std::size_t length = 0;
  for (std::size_t at = head.find("\r\n"); at != std::string::npos; at = head.find("\r\n", at + 2)) {
    const std::string line = head.substr(at + 2, head.find("\r\n", at + 2) - at - 2);
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) return false;
    const std::string name = lower_case(line.substr(0, colon));
    const std::string value(trimmed(std::string_view(line).substr(colon + 1)));
    if (name == "content-length") {
      length = 0;
      for (const char c : value) {
        if (c < '0' || c > '9' || length > kMaxRequestBytes) return false;
        length = length * 10 + static_cast<std::size_t>(c - '0');
      }
    } else if (name == "host") {
      request.host = value;
    } else if (name == "origin") {
      request.origin = value;
    }
  }
  if (length > kMaxRequestBytes) return false;
  request.body = data.substr(header_end + 4);
  while (request.body.size() < length) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    request.body.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

// Writes to a connection the client has closed fail with EPIPE instead of
// raising SIGPIPE, which would end the server; the rest of that answer is
// dropped.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string_view reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 403: return "Forbidden";
    default: return "Not Found";
  }
}

void respond(int fd, int status, std::string_view mime, std::string_view body) {
  const std::string head = fmt::format(
      "HTTP/1.1 {} {}\r\nContent-Type: {}\r\nContent-Length: {}\r\nContent-Security-Policy: {}\r\n"
      "Cache-Control: no-store\r\nConnection: close\r\n\r\n",
      status, reason(status), mime, body.size(), zelk::desktop::kContentSecurityPolicy);
  if (write_all(fd, head)) write_all(fd, body);
}

// The names this server answers to, with its port: what a Host header may
// say, and (after "http://") what an Origin header may say.
struct OwnNames {
  std::array<std::string, 2> hosts;

  explicit OwnNames(int port) : hosts{fmt::format("127.0.0.1:{}", port), fmt::format("localhost:{}", port)} {}

  bool host(std::string_view h) const { return h == hosts[0] || h == hosts[1]; }
  // A post's Origin, when it has one, is the origin of the host it was sent to.
  bool origin(const Request& r) const { return r.origin.empty() || r.origin == "http://" + r.host; }
};

std::string answer_api(AppState& state, std::string_view command, const std::string& body, bool file) {
  Json args = zelk::workspace::edit::parse_args(body.empty() ? std::string_view("null") : std::string_view(body));
  if (args.is_discarded()) return Json{{"error", "the arguments are not JSON"}}.dump();
  Json answer;
  try {
    answer = Json{{"ok", file ? state.call_file(command, args) : state.call(command, args)}};
  } catch (const zelk::desktop::Rejection& r) {
    answer = Json{{"error", r.text}};
  }
  return answer.dump(-1, ' ', false, Json::error_handler_t::replace);
}

struct Lanes {
  zelk::desktop::CommandWorker commands;
  zelk::desktop::CommandWorker files;
};

void serve(int listener, AppState& state, const OwnNames& own, Lanes& lanes) {
  for (;;) {
    const int fd = ::accept(listener, nullptr, nullptr);
    if (fd < 0) continue;
    Request request;
    if (read_request(fd, request)) {
      const std::string path = request.path.substr(0, request.path.find('?'));
      const bool api = request.method == "POST" && path.starts_with("/api/");
      if (!own.host(request.host)) {
        respond(fd, 403, "text/plain", "this server answers to 127.0.0.1 and localhost only");
      } else if (api && !own.origin(request)) {
        respond(fd, 403, "text/plain", "commands are taken from this server's own pages only");
      } else if (api) {
        std::string command = path.substr(5);
        const bool file = zelk::workspace::file_command(command);
        (file ? lanes.files : lanes.commands)
            .post([&state, fd, file, command = std::move(command), body = std::move(request.body)] {
              respond(fd, 200, "application/json", answer_api(state, command, body, file));
              ::close(fd);
            });
        continue;
      } else if (const auto* file = zelk::desktop::find_page_file(path); file && request.method == "GET") {
        respond(fd, 200, file->mime, file->bytes);
      } else {
        respond(fd, 404, "text/plain", "not found");
      }
    }
    ::close(fd);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path root = zelk::desktop::choose_root(argc, argv, std::cerr);
  AppState state(zelk::desktop::open_at_start(root, std::cerr));

  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t size = sizeof address;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 16) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    std::perror("zelk_test_server");
    return 1;
  }
  std::printf("http://127.0.0.1:%d/\n", ntohs(address.sin_port));
  std::fflush(stdout);
  const OwnNames own(ntohs(address.sin_port));
  // As the window does at its start.
  state.remove_abandoned_temporaries();
  // Scripts run on the lanes' threads, which have the window's worker stack.
  Lanes lanes;
  serve(listener, state, own, lanes);
  return 0;
}
