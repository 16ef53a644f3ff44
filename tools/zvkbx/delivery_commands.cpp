// zvkbx letter new|size, notice send|show, receipt, listing find: headers
// and letter information, LAN notices, receipts and saved listings as a
// program of the post office makes and finds them.
//
// Paths are in the library's form; the configuration is the office
// root's (-C, default the current folder).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "arguments.h"
#include "commands.h"
#include "config/ext_gem.h"
#include "consign/queues.h"
#include "consign/zas_file.h"
#include "delivery/confirmation.h"
#include "delivery/lan_notice.h"
#include "delivery/letter_info.h"
#include "delivery/listing.h"
#include "delivery/receipt.h"
#include "frame/paths.h"
#include "frame/session.h"
#include "frame/short_string.h"
#include "frame/strings.h"
#include "host_errors.h"
#include "json_output.h"
#include "notice_file.h"
#include "office_text.h"
#include "platform/platform.h"
#include "office_root.h"
#include "views.h"
#include "writers/whole_files.h"
#include "zas_json.h"

namespace zvtool {
namespace {

namespace consign = zv::consign;
namespace delivery = zv::delivery;
namespace frame = zv::frame;

// The session a command works in.
struct SessionOptions {
  // An empty string stands for an option that was not given: OpenSession then leaves the session's
  // own value alone. The same goes for the name and the support folder.
  std::string user;     // the session user's identifier (hexadecimal)
  std::string name;     // the session user's name
  std::string support;  // the support folder
  bool server = false;  // server mode: direct delivery even when reserved to the mail server
};

// The parser keeps references to the fields of `o` and fills them later, so `o` must outlive this
// call; AddDeliveryCommands passes static objects for that reason. `name` and `support` offer
// their options only to the commands that use them, and a field without an option stays empty.
void AddSessionOptions(CLI::App* sub, SessionOptions& o, bool name = false, bool support = false) {
  sub->add_option("--user", o.user, "the session user's identifier (hexadecimal)")->transform(HexNumber());
  if (name) sub->add_option("--name", o.name, "the session user's name");
  if (support) sub->add_option("--support", o.support, "the session's support folder");
  sub->add_flag("--server", o.server, "run as the mail server (direct delivery always allowed)");
}

// Loads the configuration and sets the session; false with a message.
bool OpenSession(const SessionOptions& o, LoadedExt& loaded) {
  // The configuration is loaded first, so that the options below have the last word on the session
  // fields they set.
  if (!LoadExt("", loaded)) return false;
  frame::SessionState& s = frame::Session();
  if (!o.user.empty()) s.UserID = frame::HexToNumber(o.user.c_str());
  if (!o.name.empty()) frame::SetField(s.UserName, OfficeTextArgument(o.name, "--name").c_str());
  if (!o.support.empty()) frame::SetField(s.SupportPath, WithBackslash(o.support).c_str());
  // The flag can only switch server mode on. Without it the session keeps the mode it already has.
  if (o.server) s.ServerMode = 1;
  return true;
}

// ---- letter ------------------------------------------------------------------

int RunLetterNew(const SessionOptions& o, bool first, bool second) {
  LoadedExt loaded;
  if (!OpenSession(o, loaded)) return kExitFailed;
  ZAS z;
  // PrepareHeader works from the session, so it must come after OpenSession. The header is only
  // shown here; this command does not save it to a file.
  delivery::PrepareHeader(z, first, second);
  if (WantJson())
    PrintJson(ZasJson(z));
  else
    ShowZas(z);
  return 0;
}

// Puts the result codes of both SizeOfLetter and SizeOfFiles into words. Success gives an empty
// string rather than null, so the callers can print or store the text without a test.
const char* SizeError(int r) {
  switch (r) {
    case 0: return "";
    case consign::kTypeNotAccepted: return "message type not accepted";
    case consign::kZasMissing: return "no header, or shorter than 430 bytes";
    case delivery::kLetterNotOpened: return "the letter cannot be opened";
    case delivery::kAttachListBad: return "the list of attached files cannot be read";
    default: return "failed";
  }
}

int RunLetterSize(const SessionOptions& o, const std::string& name, int type, const std::string& folder) {
  LoadedExt loaded;
  if (!OpenSession(o, loaded)) return kExitFailed;
  // A queue record with nothing but its folder field filled in. The extra 256 bytes hold that
  // field as a Pascal string: one length byte and up to 255 characters. Everything before it stays
  // zero.
  std::vector<std::uint8_t> record(consign::kQueueRecordFolder + 256, 0);
  frame::strC2Pascal(record.data() + consign::kQueueRecordFolder, folder.c_str());
  std::uint32_t letter = 0, files = 0;
  // The range check on TYPE admits 0 to 255 only, so the cast to one byte loses nothing. Both
  // sizes are asked for even when the first call fails, because each result is reported
  // separately.
  int rl = delivery::SizeOfLetter(name.c_str(), static_cast<std::uint8_t>(type), record.data(), letter);
  int rf = delivery::SizeOfFiles(name.c_str(), static_cast<std::uint8_t>(type), record.data(), files);
  if (WantJson()) {
    PrintJson({{"letter", {{"result", rl}, {"size", letter}, {"error", SizeError(rl)}}},
               {"files", {{"result", rf}, {"size", files}, {"error", SizeError(rf)}}}});
  } else {
    std::printf("letter           %u bytes%s%s\n", letter, rl ? "  error: " : "", SizeError(rl));
    std::printf("attached files   %u bytes%s%s\n", files, rf ? "  error: " : "", SizeError(rf));
  }
  // The order decides which exit code wins. A refused type in either result counts as wrong usage,
  // then a missing header found by the letter call gives the negative answer, and what remains is
  // success or failure. For example, a letter result of 0 with kAttachListBad for the files ends
  // in kExitFailed.
  if (rl == consign::kTypeNotAccepted || rf == consign::kTypeNotAccepted) return kExitUsage;
  if (rl == consign::kZasMissing) return kExitNegative;
  return rl == 0 && rf == 0 ? 0 : kExitFailed;
}

// ---- notices -----------------------------------------------------------------

int RunNoticeSend(const SessionOptions& o, const std::string& user, const std::string& text) {
  LoadedExt loaded;
  if (!OpenSession(o, loaded)) return kExitFailed;
  const std::string internal = OfficeTextArgument(text, "TEXT");
  // The limit applies to the text as OfficeTextArgument returns it, since that is what gets sent,
  // and not to the argument as typed.
  if (internal.size() > 255) return Usage("a notice holds at most 255 characters");
  std::uint32_t id = frame::HexToNumber(user.c_str());
  // `direct` and the folder below serve only the wording of the messages. SendLanMessage is not
  // told of them and picks the way itself, so this test has to agree with the one it makes.
  bool direct = zv::config::DirectDelivery() == 1;
  char folder[frame::kPathSize];
  delivery::UserMailboxFolder(folder, id);
  if (delivery::SendLanMessage(id, internal.c_str()) != 1)
    return Fail(direct ? "no mailbox folder " + PathText(folder) : "the notice consignment cannot be written");
  if (direct)
    std::printf("written into %s%s\n", folder, delivery::kMessageFileName);
  else
    std::printf("queued as a notice consignment in the output queue\n");
  return 0;
}

// Needs neither configuration nor session: the mailbox folder alone leads to the file, which is
// why this command has no session options.
int RunNoticeShow(const std::string& mailbox) {
  std::string path = WithBackslash(mailbox) + delivery::kMessageFileName;
  // Read through the drive's checked calls: a pkbx.msg that is a link
  // leading out of the mapped folder is not read.
  std::string raw;
  // Any outcome other than a completed read is an error, so a missing file is not reported as a
  // mailbox with zero notices.
  if (ReadWholeFile(path, raw) != FileRead::kRead) return Fail("cannot read " + PathText(path));
  bool cut = false;
  const std::vector<Notice> notices = ParseNoticeFile(raw, cut);
  if (WantJson()) {
    nlohmann::json list = nlohmann::json::array();
    for (const Notice& n : notices) list.push_back({{"time", OutputText(n.time)}, {"message", OutputText(n.message)}});
    PrintJson({{"file", path}, {"notices", list}, {"cut_short", cut}});
  } else {
    // A notice without a time gets a question mark in the five-character column; the JSON form
    // makes no such substitution.
    for (const Notice& n : notices)
      std::printf("%-5s  %s\n", n.time.empty() ? "?" : OutputText(n.time).c_str(), OutputText(n.message).c_str());
    std::printf("%zu notice(s)%s\n", notices.size(), cut ? ", the last one cut short" : "");
  }
  // The notices that could be read are printed first, and only the exit code and the closing
  // remark tell a script that the list is incomplete.
  return cut ? kExitFailed : 0;
}

// ---- receipts ----------------------------------------------------------------

int RunReceipt(const SessionOptions& o, const std::string& header, const std::string& folder, bool common, bool plain) {
  LoadedExt loaded;
  if (!OpenSession(o, loaded)) return kExitFailed;
  // Splits the header's path into the folder and the bare name that ReadZAS takes as separate
  // arguments. "F:\in\0000001A.zas" becomes "F:\in\" and "0000001A"; the separator stays with the
  // folder. A path without any separator is looked up in the current folder.
  std::string dir = ".\\", name = header;
  std::size_t cut = header.find_last_of("\\/");
  if (cut != std::string::npos) {
    dir = header.substr(0, cut + 1);
    name = header.substr(cut + 1);
  }
  // The extension is dropped when present, so the header can be named with or without it. The test
  // for more than 4 characters keeps the subtraction from running below zero and leaves a name
  // that is nothing but the extension as it is.
  if (name.size() > 4 && frame::CompareTextN(name.c_str() + name.size() - 4, consign::kExtHeader, 4) == 0)
    name.resize(name.size() - 4);
  ZAS z;
  if (consign::ReadZAS(name.c_str(), z, common ? 1 : 0, plain ? 1 : 0, dir.c_str()) != 0)
    return Fail(PathText(header) + ": no header or shorter than 430 bytes");
  // Worked out only for the closing message, as RecordReceipt is not given it. Unlike a notice, a
  // receipt goes straight to a mailbox only if the sender is local as well.
  bool direct = consign::IsLocalSender(z.Odesilatel) && zv::config::DirectDelivery() == 1;
  int r = delivery::RecordReceipt(z, common, plain, folder.c_str());
  if (r != 0) return Fail("the receipt cannot be recorded (" + std::to_string(r) + ")");
  std::printf("%s\n", direct ? "recorded in the sender's mailbox" : "confirmation queued in the output queue");
  return 0;
}

// ---- listings ----------------------------------------------------------------

int RunListingFind(const SessionOptions& o, const std::string& key1, const std::string& key2) {
  // Checked before the session is opened, so a key that is too long is reported without loading
  // the configuration.
  if (key1.size() > 8 || key2.size() > 8) return Usage("a key holds at most 8 characters");
  LoadedExt loaded;
  if (!OpenSession(o, loaded)) return kExitFailed;
  unsigned char k1[256], k2[256];
  frame::strC2Pascal(k1, key1.c_str());
  frame::strC2Pascal(k2, key2.c_str());
  delivery::ListingFound found;
  bool any = delivery::FindListing(k1, k2, found);
  if (WantJson()) {
    // "found" is present in either case; the other fields are added only on a hit, because `found`
    // holds no listing otherwise.
    nlohmann::json doc = {{"found", any}};
    if (any)
      doc.update({{"name", OutputText(found.name)}, {"date", {{"packed", found.date}, {"text", DateText(found.date)}}},
                  {"value", found.value}, {"coding", found.coding}});
    PrintJson(doc);
  } else if (any) {
    std::printf("listing %s\ndate    %s\nvalue   %u\ncoding  %u\n", found.name.c_str(), When(found.date).c_str(),
                found.value, found.coding);
  } else {
    std::printf("no listing of these keys\n");
  }
  // Finding nothing is an answer and not a failure, hence kExitNegative, while a configuration
  // that does not load gives kExitFailed.
  return any ? 0 : kExitNegative;
}

}  // namespace

// The variables are static because the parser writes to them, and the callbacks read them, after
// this function has returned. The callbacks therefore need no captures. Each callback ends the
// process through std::exit with its command's result, so code placed after the parsing does not
// run for these commands.
void AddDeliveryCommands(CLI::App& app) {
  static SessionOptions newOpts, sizeOpts, sendOpts, receiptOpts, listingOpts;
  static bool first = false, second = false;
  static bool common = false, plain = false;
  static int type = 0;
  static std::string sizeName, sizeFolder, user, text, mailbox, header, folder, key1, key2;

  auto* letter = app.add_subcommand("letter", "consignment headers and letter information");
  // Exactly one subcommand must follow; "letter" alone is a parse error. The "notice" and
  // "listing" groups do the same.
  letter->require_subcommand(1);
  auto* make = letter->add_subcommand(
      "new", "prepare a new header as the session would (draws an identifier from pkbx.lzs) and show it");
  AddSessionOptions(make, newOpts, true);
  make->add_flag("--first", first, "set the first flag (Priznaky2 0x01)");
  make->add_flag("--second", second, "set the second flag (Priznaky2 0x04)");
  make->callback([] { std::exit(RunLetterNew(newOpts, first, second)); });
  auto* size = letter->add_subcommand("size", "the sizes of a consignment's letter and attached files");
  size->add_option("NAME", sizeName, "the consignment's file name (eight hexadecimal digits)")->required();
  size->add_option("TYPE", type, "message type: 0 support folder, 1 unsorted, 2 --message-folder, 5 work queue, 6 parked")
      ->required()
      ->check(CLI::Range(0, 255));
  // Optional, because the other message types do without it. When it is left out, the record gets
  // an empty folder string.
  size->add_option("--message-folder", sizeFolder, "the folder of message type 2");
  AddSessionOptions(size, sizeOpts, false, true);
  size->callback([] { std::exit(RunLetterSize(sizeOpts, sizeName, type, sizeFolder)); });

  auto* notice = app.add_subcommand("notice", "LAN notices");
  notice->require_subcommand(1);
  auto* send = notice->add_subcommand(
      "send", "tell a user a text: into its pkbx.msg with direct delivery, else by a notice consignment");
  // The transform rewrites `user` during parsing, so RunNoticeSend receives the string that
  // HexNumber() has already accepted.
  send->add_option("USER", user, "the user's identifier (hexadecimal)")->required()->transform(HexNumber());
  send->add_option("TEXT", text, "the notice")->required();
  AddSessionOptions(send, sendOpts, true);
  send->callback([] { std::exit(RunNoticeSend(sendOpts, user, text)); });
  auto* show = notice->add_subcommand("show", "the notices of a mailbox's pkbx.msg with their times");
  show->add_option("MAILBOX", mailbox, "the mailbox folder")->required();
  show->callback([] { std::exit(RunNoticeShow(mailbox)); });

  auto* receipt = app.add_subcommand("receipt", "record the receipt of a consignment as the recipient's client does");
  receipt->add_option("HEADER", header, "the received consignment's header file (.zas)")->required();
  // Separate from the header's own folder: the header is read from where its path points, while
  // this folder is handed to RecordReceipt.
  receipt->add_option("FOLDER", folder, "the folder holding the consignment's files")->required();
  AddSessionOptions(receipt, receiptOpts);
  receipt->add_flag("--common", common, "its files are coded with the common key (key number 0)");
  receipt->add_flag("--plain", plain, "its files are stored plain");
  receipt->callback([] { std::exit(RunReceipt(receiptOpts, header, folder, common, plain)); });

  auto* listing = app.add_subcommand("listing", "saved mailbox listings of the support folder");
  listing->require_subcommand(1);
  auto* find = listing->add_subcommand("find", "the newest listing of two keys; older ones of the keys are deleted");
  find->add_option("KEY1", key1, "the first key")->required();
  find->add_option("KEY2", key2, "the second key")->required();
  AddSessionOptions(find, listingOpts, false, true);
  find->callback([] { std::exit(RunListingFind(listingOpts, key1, key2)); });
}

}  // namespace zvtool
