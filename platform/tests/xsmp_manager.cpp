// A small session manager of the desktop's own protocol (XSMP over ICE,
// through libSM and libICE), for the tests and for walks in real windows:
// programs join it as they would a desktop's, and it is driven line by line
// on its standard input. It prints, one line each:
//   address <SESSION_MANAGER value>      once listening (local transport only)
//   registered <client id>
//   properties <client id> <name>...     what a client set
//   interact <client id>                 a client asked to talk to the user (granted)
//   interact-done <client id>            it has finished talking to the user
//   done <client id> <1|0>               a client answered a save request
//   saved                                every client answered a checkpoint
//   ended                                every client answered the logout's request (die sent)
//   cancelled                            every client answered; the logout was called off
//   closed <client id>                   a client closed its connection
//   closed <client id> lost              a client's socket went without a close
// Commands: "checkpoint", "logout", "logout-cancelled", "quit". A new client
// is first asked to save, as desktops do, unless started with --no-first-save.
// With --no-interaction a logout's save request lets no client talk to the
// user (its interaction style is "none"), as a manager that refuses does.
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Client {
  SmsConn sms = nullptr;
  IceConn ice = nullptr;
  std::string id;
  bool asked = false;  // a save request waits for its answer
  bool gone = false;
};

enum class Request { None, Checkpoint, Logout, LogoutCancelled };

std::vector<Client*> g_clients;
std::vector<IceConn> g_conns;  // accepted and not closed
Request g_request = Request::None;
bool g_firstSave = true;
bool g_interaction = true;

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

Client* Find(SmsConn sms) {
  for (Client* c : g_clients)
    if (c->sms == sms) return c;
  return nullptr;
}

void Ask(Client* c, bool shutdown) {
  c->asked = true;
  SmsSaveYourself(c->sms, SmSaveBoth, shutdown, shutdown && !g_interaction ? SmInteractStyleNone : SmInteractStyleAny,
                  False);
}

void Close(IceConn conn) {
  for (auto it = g_conns.begin(); it != g_conns.end(); ++it)
    if (*it == conn) {
      g_conns.erase(it);
      IceSetShutdownNegotiation(conn, False);
      IceCloseConnection(conn);
      return;
    }
}

void Forget(Client* c, bool closedByClient) {
  if (c->gone) return;
  c->gone = true;
  c->asked = false;
  Say("closed " + c->id + (closedByClient ? "" : " lost"));
  SmsCleanUp(c->sms);
  Close(c->ice);
}

// A connection that went: its client, when it had become one, leaves.
void Drop(IceConn conn) {
  for (Client* c : g_clients)
    if (!c->gone && c->ice == conn) return Forget(c, false);
  Close(conn);
}

// Every client asked has answered: what the request then does.
void MaybeFinish() {
  for (Client* c : g_clients)
    if (!c->gone && c->asked) return;
  const Request done = g_request;
  g_request = Request::None;
  switch (done) {
    case Request::Checkpoint:
      for (Client* c : g_clients)
        if (!c->gone) SmsSaveComplete(c->sms);
      Say("saved");
      break;
    case Request::Logout:
      for (Client* c : g_clients)
        if (!c->gone) SmsDie(c->sms);
      Say("ended");
      break;
    case Request::LogoutCancelled:
      for (Client* c : g_clients)
        if (!c->gone) SmsShutdownCancelled(c->sms);
      Say("cancelled");
      break;
    case Request::None: break;
  }
}

void Start(Request request) {
  g_request = request;
  for (Client* c : g_clients)
    if (!c->gone) Ask(c, request != Request::Checkpoint);
  MaybeFinish();
}

Status OnRegister(SmsConn sms, SmPointer data, char* previous) {
  auto* c = static_cast<Client*>(data);
  char* id = previous ? previous : SmsGenerateClientID(sms);
  c->id = id ? id : "?";
  const Status ok = SmsRegisterClientReply(sms, id);
  std::free(id);
  Say("registered " + c->id);
  if (g_firstSave && g_request == Request::None) {
    // Only this client; no request of the manager's own is running.
    g_request = Request::Checkpoint;
    Ask(c, false);
  }
  return ok;
}

void OnInteractRequest(SmsConn sms, SmPointer data, int) {
  Say("interact " + static_cast<Client*>(data)->id);
  SmsInteract(sms);
}
void OnInteractDone(SmsConn, SmPointer data, Bool) { Say("interact-done " + static_cast<Client*>(data)->id); }
void OnSaveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}
void OnPhase2Request(SmsConn sms, SmPointer) { SmsSaveYourselfPhase2(sms); }

void OnSaveYourselfDone(SmsConn, SmPointer data, Bool success) {
  auto* c = static_cast<Client*>(data);
  c->asked = false;
  Say("done " + c->id + (success ? " 1" : " 0"));
  MaybeFinish();
}

void OnCloseConnection(SmsConn, SmPointer data, int count, char** reasons) {
  SmFreeReasons(count, reasons);
  Forget(static_cast<Client*>(data), true);
  MaybeFinish();
}

void OnSetProperties(SmsConn, SmPointer data, int count, SmProp** props) {
  std::string line = "properties " + static_cast<Client*>(data)->id;
  for (int i = 0; i < count; ++i) {
    line += std::string(" ") + props[i]->name;
    SmFreeProperty(props[i]);
  }
  std::free(props);
  Say(line);
}

void OnDeleteProperties(SmsConn, SmPointer, int count, char** names) {
  for (int i = 0; i < count; ++i) std::free(names[i]);
  std::free(names);
}
void OnGetProperties(SmsConn sms, SmPointer) { SmsReturnProperties(sms, 0, nullptr); }

Status OnNewClient(SmsConn sms, SmPointer, unsigned long* mask, SmsCallbacks* cb, char**) {
  auto* c = new Client;
  c->sms = sms;
  c->ice = SmsGetIceConnection(sms);
  g_clients.push_back(c);
  *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
          SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask |
          SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask |
          SmsGetPropertiesProcMask;
  cb->register_client = {OnRegister, c};
  cb->interact_request = {OnInteractRequest, c};
  cb->interact_done = {OnInteractDone, c};
  cb->save_yourself_request = {OnSaveYourselfRequest, c};
  cb->save_yourself_phase2_request = {OnPhase2Request, c};
  cb->save_yourself_done = {OnSaveYourselfDone, c};
  cb->close_connection = {OnCloseConnection, c};
  cb->set_properties = {OnSetProperties, c};
  cb->delete_properties = {OnDeleteProperties, c};
  cb->get_properties = {OnGetProperties, c};
  return 1;
}

// Only this computer's own socket: the tests and walks need nothing else.
Bool LocalOnly(char* hostname) { return hostname && std::strncmp(hostname, "local/", 6) == 0; }

void OnIOError(IceConn) {}

// The manager's own end: what it holds goes back (a leak checker reads its exit).
int Quit(int code, int listenerCount, IceListenObj* listeners) {
  for (Client* c : g_clients) {
    if (!c->gone) {
      c->gone = true;
      SmsCleanUp(c->sms);
      Close(c->ice);
    }
    delete c;
  }
  g_clients.clear();
  const std::vector<IceConn> conns = g_conns;
  for (IceConn conn : conns) Close(conn);
  IceFreeListenObjs(listenerCount, listeners);
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--no-first-save") == 0) g_firstSave = false;
    else if (std::strcmp(argv[i], "--no-interaction") == 0) g_interaction = false;
  IceSetIOErrorHandler(OnIOError);
  char error[256] = {};
  if (!SmsInitialize("Vocaris tests", "1.0", OnNewClient, nullptr, LocalOnly, sizeof error, error)) {
    std::fprintf(stderr, "SmsInitialize: %s\n", error);
    return 1;
  }
  int count = 0;
  IceListenObj* listeners = nullptr;
  if (!IceListenForConnections(&count, &listeners, sizeof error, error)) {
    std::fprintf(stderr, "IceListenForConnections: %s\n", error);
    return 1;
  }
  std::vector<IceListenObj> local;
  for (int i = 0; i < count; ++i) {
    IceSetHostBasedAuthProc(listeners[i], LocalOnly);
    char* where = IceGetListenConnectionString(listeners[i]);
    if (where && std::strncmp(where, "local/", 6) == 0) local.push_back(listeners[i]);
    std::free(where);
  }
  if (local.empty()) {
    std::fprintf(stderr, "no local transport\n");
    return Quit(1, count, listeners);
  }
  char* ids = IceComposeNetworkIdList(static_cast<int>(local.size()), local.data());
  Say(std::string("address ") + ids);
  std::free(ids);

  std::string input;
  for (;;) {
    std::vector<pollfd> fds{{STDIN_FILENO, POLLIN, 0}};
    for (IceListenObj l : local) fds.push_back({IceGetListenConnectionNumber(l), POLLIN, 0});
    const std::vector<IceConn> conns = g_conns;
    for (IceConn c : conns) fds.push_back({IceConnectionNumber(c), POLLIN, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0) continue;
    if (fds[0].revents) {
      char buffer[256];
      const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (n <= 0) return Quit(0, count, listeners);  // the driver went
      input.append(buffer, static_cast<size_t>(n));
      for (size_t end; (end = input.find('\n')) != std::string::npos;) {
        const std::string command = input.substr(0, end);
        input.erase(0, end + 1);
        if (command == "checkpoint") Start(Request::Checkpoint);
        else if (command == "logout") Start(Request::Logout);
        else if (command == "logout-cancelled") Start(Request::LogoutCancelled);
        else if (command == "quit") return Quit(0, count, listeners);
      }
    }
    for (size_t i = 0; i < local.size(); ++i) {
      if (!fds[1 + i].revents) continue;
      IceAcceptStatus status;
      if (IceConn conn = IceAcceptConnection(local[i], &status); conn && status == IceAcceptSuccess)
        g_conns.push_back(conn);
    }
    for (size_t i = 0; i < conns.size(); ++i) {
      if (!fds[1 + local.size() + i].revents) continue;
      IceConn conn = conns[i];
      const IceProcessMessagesStatus status = IceProcessMessages(conn, nullptr, nullptr);
      if (status == IceProcessMessagesConnectionClosed) continue;  // its client's close freed it
      if (status != IceProcessMessagesIOError && IceConnectionStatus(conn) != IceConnectRejected) continue;
      Drop(conn);
      MaybeFinish();
    }
  }
}
