#include "samba_env.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "support/test_env.h"

extern char** environ;

namespace sambatest {
namespace {

namespace fs = std::filesystem;

struct Server {
  std::unique_ptr<zvtest::ScratchDir> root;
  std::string share;
  std::string conf;
  int port = 0;
  std::string problem = "not started";
};
volatile pid_t g_smbd_pid = -1;  // for the signal handler

Server& TheServer() {
  static Server s;
  return s;
}

// A process of `argv`, its stdin and stdout given by the caller (-1 keeps
// the test's own); the pid or -1.
pid_t Spawn(const std::vector<std::string>& argv, int in, int out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (in >= 0) posix_spawn_file_actions_adddup2(&actions, in, 0);
  if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, 1);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

int RunAndWait(const std::vector<std::string>& argv) {
  pid_t pid = Spawn(argv, -1, -1);
  if (pid < 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A port nobody listens on now. Another program may take it before smbd
// binds it; the start is then tried again with another one.
int FreePort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(s);
  return port;
}

bool PortAnswers(int port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(s);
  return ok;
}

// Whether the socket listening on 127.0.0.1:`port` belongs to `pid`: a port
// taken by another program answers too, while the smbd that could not bind
// it is still on its way out.
bool ListensOn(pid_t pid, int port) {
  char local[32];
  std::snprintf(local, sizeof local, "0100007F:%04X", port);
  std::ifstream tcp("/proc/net/tcp");
  std::string line, inode;
  while (std::getline(tcp, line)) {
    std::istringstream fields(line);
    std::string slot, address, remote, state, skip;
    if (!(fields >> slot >> address >> remote >> state)) continue;
    if (address != local || state != "0A") continue;  // 0A: listening
    for (int i = 0; i < 5 && fields >> skip; ++i) {
    }
    fields >> inode;
    break;
  }
  if (inode.empty()) return false;
  const std::string want = "socket:[" + inode + "]";
  std::error_code ec;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::error_code link_ec;
    if (fs::read_symlink(fd.path(), link_ec).string() == want) return true;
  }
  return false;
}

// A process that exists and is not a zombie (smbd is not our child once it
// has gone into the background, so nobody here reaps it).
bool Alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
  std::size_t close_paren = text.rfind(')');
  return close_paren != std::string::npos && close_paren + 2 < text.size() && text[close_paren + 2] != 'Z';
}

pid_t PidFromFile(const std::string& path) {
  std::ifstream f(path);
  long pid = 0;
  if (!(f >> pid) || pid <= 1) return -1;
  return static_cast<pid_t>(pid);
}

std::string PidFile() { return TheServer().root->host + "/run/smbd.pid"; }

bool WaitFor(const std::function<bool()>& done, int tenths) {
  for (int i = 0; i < tenths * 10; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// Ends the smbd of the pid file, if it still runs.
void EndSmbd() {
  pid_t pid = PidFromFile(PidFile());
  if (pid <= 0 || !Alive(pid)) return;
  kill(pid, SIGTERM);
  if (!WaitFor([&] { return !Alive(pid); }, 100)) kill(pid, SIGKILL);
  WaitFor([&] { return !Alive(pid); }, 50);
}

// The account guests work as: the user running the tests, whose scratch
// folders the share shows.
std::string GuestAccount() {
  const passwd* user = getpwuid(getuid());
  return user ? user->pw_name : "nobody";
}

std::string ConfText(const std::string& root, const std::string& share, int port) {
  std::ostringstream c;
  c << "[global]\n"
    << "  smb ports = " << port << "\n"
    << "  interfaces = 127.0.0.1\n"
    << "  bind interfaces only = yes\n"
    << "  disable netbios = yes\n"
    << "  server role = standalone server\n"
    << "  server min protocol = SMB2_02\n"
    << "  load printers = no\n"
    << "  printing = bsd\n"
    << "  printcap name = /dev/null\n"
    << "  disable spoolss = yes\n"
    << "  pid directory = " << root << "/run\n"
    << "  lock directory = " << root << "/lock\n"
    << "  state directory = " << root << "/state\n"
    << "  cache directory = " << root << "/cache\n"
    << "  private dir = " << root << "/private\n"
    << "  ncalrpc dir = " << root << "/ncalrpc\n"
    << "  binddns dir = " << root << "/binddns\n"
    << "  log file = " << root << "/log/smbd.log\n"
    << "  map to guest = Bad User\n"
    << "  guest account = " << GuestAccount() << "\n";
  auto share_section = [&](const char* name, const std::string& extra) {
    c << "[" << name << "]\n"
      << "  path = " << share << "\n"
      << "  read only = no\n"
      << "  guest ok = yes\n"
      << "  guest only = yes\n"
      << "  wide links = no\n"
      << extra;
  };
  // The post office's share: no client caches a file, byte-range locks are
  // passed to the host, and reads and writes of locked ranges are not
  // checked against the locks.
  const std::string no_caching = "  oplocks = no\n  level2 oplocks = no\n  smb2 leases = no\n";
  share_section("post", "  posix locking = yes\n  strict locking = no\n" + no_caching);
  // The same for a large post office: every name kept in lower case on
  // disk, so that a name is looked up as given and never sought by reading
  // its folder, by Samba and the library alike.
  share_section("lower", "  posix locking = yes\n  strict locking = no\n" + no_caching +
                             "  case sensitive = yes\n  default case = lower\n  preserve case = no\n"
                             "  short preserve case = no\n");
  // Opportunistic locks and leases at Samba's default.
  share_section("cached", "  posix locking = yes\n  strict locking = no\n");
  // Strict locking at Samba's default (auto: checked where no oplock is held).
  share_section("strict", "  posix locking = yes\n" + no_caching);
  // Byte-range locks kept inside Samba only.
  share_section("inside", "  posix locking = no\n  strict locking = no\n" + no_caching);
  return c.str();
}

std::string SmbdProgram() {
  for (const char* p : {"/usr/sbin/smbd", "/usr/local/sbin/smbd"})
    if (access(p, X_OK) == 0) return p;
  return "smbd";
}

}  // namespace

const std::string& Share() { return TheServer().share; }
int Port() { return TheServer().port; }
const std::string& ServerProblem() { return TheServer().problem; }

void ClearShare() {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(Share(), ec)) fs::remove_all(e.path(), ec);
}

bool StartServer() {
  Server& s = TheServer();
  s.root = std::make_unique<zvtest::ScratchDir>();
  s.share = s.root->host + "/share";
  for (const char* d : {"share", "run", "lock", "state", "cache", "private", "ncalrpc", "binddns", "log"})
    fs::create_directories(s.root->host + "/" + d);
  chmod(s.root->host.c_str(), 0755);
  if (RunAndWait({ZVKBX_SAMBA_PYTHON, "-c", "import impacket.smbconnection"}) != 0) {
    s.problem =
        std::string("impacket cannot be imported by ") + ZVKBX_SAMBA_PYTHON + " (Debian: python3-impacket)";
    return false;
  }
  std::string smbd = SmbdProgram();
  // The port may be taken between asking and binding (another suite runs
  // beside this one): a few ports are tried.
  for (int attempt = 0; attempt < 5; ++attempt) {
    s.port = FreePort();
    s.conf = s.root->host + "/smb.conf";
    std::ofstream(s.conf) << ConfText(s.root->host, s.share, s.port);
    std::remove(PidFile().c_str());
    int rc = RunAndWait({smbd, "-D", "-s", s.conf, "--log-basename=" + s.root->host + "/log"});
    if (rc != 0) {
      s.problem = "smbd cannot be started (" + smbd + ", exit " + std::to_string(rc) + "; Debian: samba)";
      s.port = 0;
      return false;
    }
    // smbd writes its pid file and then listens, or dies when the port is
    // taken (by then another program answers on it).
    bool up = false, gone = false;
    WaitFor(
        [&] {
          pid_t pid = PidFromFile(PidFile());
          if (pid <= 0) return false;
          up = Alive(pid) && ListensOn(pid, s.port);
          gone = !Alive(pid);
          return up || gone;
        },
        100);
    if (up) {
      g_smbd_pid = PidFromFile(PidFile());
      s.problem.clear();
      return true;
    }
    EndSmbd();  // the port is someone else's: not waited for
  }
  s.problem = "smbd did not listen on a free port; see " + s.root->host + "/log/smbd.log";
  return false;
}

void StopServer() {
  Server& s = TheServer();
  if (!s.root) return;
  EndSmbd();
  if (s.port) WaitFor([&] { return !PortAnswers(s.port); }, 100);
  s.port = 0;
  s.problem = "stopped";
  g_smbd_pid = -1;
}

void StopServerOnSignal() {
  if (g_smbd_pid > 0) kill(g_smbd_pid, SIGTERM);
}

// ---- the client -------------------------------------------------------------

SmbClient::SmbClient(const std::string& share) {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return;
  }
  pid = Spawn({ZVKBX_SAMBA_PYTHON, std::string(ZVKBX_SAMBA_TEST_DIR) + "/smb_client.py",
               std::to_string(Port()), share},
              in[0], out[1]);
  close(in[0]);
  close(out[1]);
  to = in[1];
  from = out[0];
  first_line = Next();
}

SmbClient::~SmbClient() {
  if (pid > 0) {
    Send("quit");
    if (to >= 0) close(to);
    int status;
    waitpid(pid, &status, 0);
  }
  if (from >= 0) close(from);
}

void SmbClient::Send(const std::string& line) {
  if (to < 0) return;
  std::string l = line + "\n";
  std::size_t done = 0;
  while (done < l.size()) {
    ssize_t n = write(to, l.data() + done, l.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

std::string SmbClient::Next() {
  for (;;) {
    std::size_t nl = pending.find('\n');
    if (nl != std::string::npos) {
      std::string line = pending.substr(0, nl);
      pending.erase(0, nl + 1);
      return line;
    }
    if (from < 0) return "";
    // A helper that hangs fails the test instead of stopping the run.
    pollfd p{from, POLLIN, 0};
    if (poll(&p, 1, 60000) <= 0) return "";
    char buf[65536];
    ssize_t n = read(from, buf, sizeof buf);
    if (n <= 0) return "";
    pending.append(buf, static_cast<std::size_t>(n));
  }
}

std::string SmbClient::Ask(const std::string& line) {
  Send(line);
  last_answer = Next();
  return last_answer;
}

void SmbClient::Kill() {
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  int status;
  waitpid(pid, &status, 0);
  pid = -1;
  close(to);
  to = -1;
}

bool SmbClient::Put(const std::string& name, const std::string& bytes) {
  return Ask("put " + name + " " + Hex(bytes)) == "ok";
}

bool SmbClient::Get(const std::string& name, std::string& bytes) {
  std::string a = Ask("get " + name);
  if (a.rfind("ok", 0) != 0) return false;
  bytes = Unhex(a.size() > 3 ? a.substr(3) : "");
  return true;
}

bool SmbClient::Mkdir(const std::string& name) { return Ask("mkdir " + name) == "ok"; }

int SmbClient::Open(const std::string& slot, const std::string& name, const std::string& caching) {
  std::string a = Ask("open " + slot + " " + name + (caching.empty() ? "" : " " + caching));
  if (a.rfind("ok ", 0) != 0) return -1;
  return std::stoi(a.substr(3));
}

bool SmbClient::Read(const std::string& slot, std::uint64_t offset, std::uint32_t count, std::string& bytes) {
  std::string a = Ask("read " + slot + " " + std::to_string(offset) + " " + std::to_string(count));
  if (a.rfind("ok", 0) != 0) return false;
  bytes = Unhex(a.size() > 3 ? a.substr(3) : "");
  return true;
}

std::string SmbClient::Lock(const std::string& slot, std::uint64_t offset, std::uint64_t length) {
  return Ask("lock " + slot + " " + std::to_string(offset) + " " + std::to_string(length) + " now");
}

bool SmbClient::Unlock(const std::string& slot, std::uint64_t offset, std::uint64_t length) {
  return Ask("unlock " + slot + " " + std::to_string(offset) + " " + std::to_string(length)) == "ok";
}

bool SmbClient::Close(const std::string& slot) { return Ask("close " + slot) == "ok"; }

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string h;
  h.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    h += digits[c >> 4];
    h += digits[c & 15];
  }
  return h;
}

std::string Unhex(const std::string& hex) {
  std::string b;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    b += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return b;
}

}  // namespace sambatest
