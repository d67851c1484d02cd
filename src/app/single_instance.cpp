/*
 * Lets one process per display be the running instance and passes later launches to it. An
 * exclusive flock on a lock file decides who runs; a Unix socket beside it carries the messages.
 * claim takes the lock, replaces the socket and starts a listener thread. hand_over connects,
 * sends the folder and arguments, closes its sending side and waits for the answer; the listener
 * reads to that end, decodes, calls the handler on its own thread and then answers. release undoes
 * the claim with the lock last, so the socket path is changed only by the lock's holder.
 */
#include "app/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

#include "core/files.h"

namespace quillet::app {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// 1,048,576 bytes: bounds what one client can make the listener keep in memory.
constexpr std::size_t kMaxHandOver = 1 << 20;
// Clients are served one after another, so this limits how long a client that never closes its
// side keeps the next one waiting.
constexpr std::chrono::milliseconds kServeTimeout{2000};
constexpr std::string_view kAnswer = "ok\n";

// Sole owner of a descriptor, -1 meaning none. It can be moved but not copied, so each descriptor
// is closed once.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

core::Result<sockaddr_un> socket_address(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  // Equality is refused too, since the terminating NUL needs a byte: with Linux's 108-byte
  // sun_path, 107 characters fit and 108 do not.
  if (text.size() >= sizeof address.sun_path) {
    return core::Error("Instance socket path too long: " + text);
  }
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

// Never negative, because poll takes a negative timeout as waiting for ever; a deadline already
// past gives 0, which only checks what is ready now.
int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Reads until the peer closes its side, the limit is passed or the deadline
// comes; false unless the peer closed in time.
bool read_all(int fd, std::string& out, std::size_t limit, Clock::time_point deadline) {
  char buffer[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, remaining_ms(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buffer, static_cast<std::size_t>(n));
    // Checked after the append, so out can pass the limit by up to one buffer before the read is
    // given up. Exactly the limit is accepted: with limit 3, three bytes and a close succeed, a
    // fourth byte fails.
    if (out.size() > limit) return false;
  }
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a peer that has gone into an error return instead of a SIGPIPE that would
    // end the process. A send may take only part of the bytes; the loop goes on with the rest.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Each field ends with a NUL, which neither a path nor an argument can contain. Folder "/a" with
// arguments "x" and "" becomes "/a\0x\0\0", six bytes, so an empty argument keeps its place.
std::string encode(const SecondLaunch& launch) {
  std::string message = launch.working_folder;
  message += '\0';
  for (const std::string& arg : launch.args) {
    message += arg;
    message += '\0';
  }
  return message;
}

std::optional<SecondLaunch> decode(std::string_view message) {
  // A message cut inside a field lacks the final NUL and is refused. The same check ensures that
  // find below succeeds on every pass, so end + 1 stays within the message.
  if (message.empty() || message.back() != '\0') return std::nullopt;
  SecondLaunch launch;
  bool first = true;
  while (!message.empty()) {
    const std::size_t end = message.find('\0');
    std::string field(message.substr(0, end));
    message.remove_prefix(end + 1);
    if (first) {
      launch.working_folder = std::move(field);
      first = false;
    } else {
      launch.args.push_back(std::move(field));
    }
  }
  return launch;
}

// The kernel supplies the peer's credentials, not the message. Both ends use this: the listener on
// its clients, hand_over on the listener. A failed query counts as another user.
bool same_user(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
  return credentials.uid == ::geteuid();
}

}  // namespace

core::Result<fs::path> instance_folder(const char* xdg_runtime_dir, const fs::path& temp_root,
                                       uid_t uid) {
  if (xdg_runtime_dir != nullptr && fs::path(xdg_runtime_dir).is_absolute()) {
    return fs::path(xdg_runtime_dir);
  }
  const fs::path folder = temp_root / ("quillet-" + std::to_string(uid));
  // A folder that already exists is accepted here and judged by the checks below.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return core::os_error(errno).prefixed("Failed to create " + folder.string() + ": ");
  }
  struct stat info {};
  // lstat looks at a symbolic link itself, so a link in the folder's place fails the directory
  // test instead of being followed.
  if (::lstat(folder.c_str(), &info) != 0) {
    return core::os_error(errno).prefixed("Failed to inspect " + folder.string() + ": ");
  }
  // 077 selects the group and other permissions: 0700 leaves 0 and passes, 0755 leaves 055 and is
  // refused.
  if (!S_ISDIR(info.st_mode) || info.st_uid != uid || (info.st_mode & 077) != 0) {
    return core::Error("Refusing " + folder.string() +
                       ": not a folder of this user's alone (mode 0700)");
  }
  return folder;
}

core::Result<fs::path> this_instance_folder() {
  std::error_code error;
  const fs::path temp = fs::temp_directory_path(error);
  return instance_folder(std::getenv("XDG_RUNTIME_DIR"), error ? "/tmp" : temp, ::geteuid());
}

std::string display_key(const char* display) {
  if (display == nullptr || *display == '\0') return "none";
  std::string_view value(display);
  // The dot is looked for only after the last colon, so dots in a host name do not cut it. ":0.1"
  // becomes "_0", the same key as ":0", and "host.lan:10.0" becomes "host_lan_10": the screens of
  // one display share an instance.
  if (const std::size_t colon = value.rfind(':'); colon != std::string_view::npos) {
    if (const std::size_t dot = value.find('.', colon); dot != std::string_view::npos) {
      value = value.substr(0, dot);
    }
  }
  std::string key(value);
  for (char& c : key) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum) c = '_';
  }
  return key;
}

InstancePaths instance_paths(const fs::path& folder, std::string_view display_key) {
  const std::string base = "quillet-" + std::string(display_key);
  return {folder / (base + ".lock"), folder / (base + ".sock")};
}

struct InstanceRegistration::Listener {
  Listener(Fd socket, Fd wake, LaunchHandler& on_launch)
      : socket(std::move(socket)), wake(std::move(wake)), on_launch(on_launch) {
    // Started in the body, once every member is built, because listen uses the descriptors at
    // once.
    thread = std::thread([this] { listen(); });
  }
  ~Listener() {
    // Makes the wake descriptor readable, which ends the endless poll. The join must come before
    // the members are destroyed, as the thread still uses them.
    const std::uint64_t one = 1;
    (void)!::write(wake.get(), &one, sizeof one);
    thread.join();
  }

  void listen() {
    for (;;) {
      pollfd fds[2] = {{socket.get(), POLLIN, 0}, {wake.get(), POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // Tested before the socket, so a stop wins over clients still waiting to be accepted.
      if (fds[1].revents != 0) return;
      if (fds[0].revents == 0) continue;
      Fd client(::accept4(socket.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (client.get() >= 0) serve(client.get());
    }
  }

  void serve(int client) {
    // Each early return closes the connection without an answer, which hand_over reports as a
    // failure.
    if (!same_user(client)) return;
    std::string message;
    if (!read_all(client, message, kMaxHandOver, Clock::now() + kServeTimeout)) return;
    std::optional<SecondLaunch> launch = decode(message);
    if (!launch) return;
    // Runs on the listener thread, so the handler must not call release itself or wait for a
    // thread that is in it: release joins this thread. The answer follows only when the handler
    // has returned.
    if (on_launch) on_launch(std::move(*launch));
    (void)send_all(client, kAnswer);
  }

  Fd socket;
  Fd wake;
  LaunchHandler& on_launch;
  std::thread thread;
};

InstanceRegistration::InstanceRegistration(InstancePaths paths, LaunchHandler on_launch)
    : paths_(std::move(paths)), on_launch_(std::move(on_launch)) {}

InstanceRegistration::~InstanceRegistration() {
  release();
}

bool InstanceRegistration::held() const {
  return lock_fd_ >= 0;
}

core::Result<InstanceRegistration::Claim> InstanceRegistration::claim() {
  if (held()) return Claim::ours;
  core::Result<sockaddr_un> address = socket_address(paths_.socket);
  if (!address) return address.error();

  // O_CLOEXEC matters for the lock: a flock lasts while any copy of the descriptor is open, so a
  // spawned program that inherited it would keep the instance registered.
  Fd lock(::open(paths_.lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (lock.get() < 0) return core::os_error(errno).prefixed("Failed to open the instance lock: ");
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return Claim::held_elsewhere;
    return core::os_error(errno).prefixed("Failed to lock the instance lock: ");
  }

  // A socket left by an instance that ended without cleaning up.
  ::unlink(paths_.socket.c_str());
  // Only the lock's holder gets this far, so the path just cleared did not belong to a live
  // holder.
  Fd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (socket.get() < 0) return core::os_error(errno).prefixed("Failed to open the socket: ");
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
      ::listen(socket.get(), 8) != 0) {
    return core::os_error(errno).prefixed("Failed to listen on " + paths_.socket.string() + ": ");
  }
  Fd wake(::eventfd(0, EFD_CLOEXEC));
  if (wake.get() < 0) {
    ::unlink(paths_.socket.c_str());
    return core::os_error(errno).prefixed("Failed to open the socket: ");
  }
  try {
    listener_ = std::make_unique<Listener>(std::move(socket), std::move(wake), on_launch_);
  } catch (const std::system_error& failure) {
    ::unlink(paths_.socket.c_str());
    return core::Error(std::string("Failed to start the instance listener: ") + failure.what());
  }
  // Until here the local Fd owns the lock, so every failure above frees it on return; held()
  // becomes true only when the listener is running.
  lock_fd_ = lock.release();
  return Claim::ours;
}

void InstanceRegistration::release() {
  if (!held()) return;
  // The order matters: with the lock freed first, a new instance could bind its socket and the
  // unlink would remove it. The lock file itself stays, since deleting it could let two processes
  // lock different files under one name.
  listener_.reset();
  ::unlink(paths_.socket.c_str());
  ::close(lock_fd_);
  lock_fd_ = -1;
}

core::Status hand_over(const InstancePaths& paths, const SecondLaunch& launch,
                       std::chrono::milliseconds timeout) {
  core::Result<sockaddr_un> address = socket_address(paths.socket);
  if (!address) return address.error();
  const Clock::time_point deadline = Clock::now() + timeout;
  Fd socket;
  for (;;) {
    // Each attempt uses a new socket; the assignment closes the one whose connect failed.
    socket = Fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) return core::os_error(errno);
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) ==
        0) {
      break;
    }
    // Kept before the clock and the error building, which may change errno.
    const int error = errno;
    // The running instance may hold the lock but not listen yet.
    const bool starting = error == ENOENT || error == ECONNREFUSED || error == EAGAIN;
    // Tested after an attempt, so even a zero timeout tries once.
    if (!starting || Clock::now() >= deadline) {
      return core::os_error(error).prefixed("Failed to reach the running instance: ");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // In a runtime folder that others can write, another user may listen there
  // first: the launch goes to an instance of this user only.
  if (!same_user(socket.get())) {
    return core::Error("Failed to reach the running instance: " + paths.socket.string() +
                       " is served by another user");
  }
  // Closing the sending side marks the end of the message for the listener's read_all, while the
  // answer can still come back.
  if (!send_all(socket.get(), encode(launch)) || ::shutdown(socket.get(), SHUT_WR) != 0) {
    return core::os_error(errno).prefixed("Failed to reach the running instance: ");
  }
  std::string answer;
  // Uses what is left of the deadline that also covered connecting, and accepts only the exact
  // answer.
  if (!read_all(socket.get(), answer, kAnswer.size(), deadline) || answer != kAnswer) {
    return core::Error("The running instance did not answer");
  }
  return {};
}

}  // namespace quillet::app
