// boardtsr.com: installs the test board in DOS memory, or, with /U, writes
// back what it received and removes it.
#include "board/mailbox.h"
#include "emulator/dos/claim.h"
#include "emulator/dos/dump.h"
#include "emulator/dos/options.h"
#include "emulator/dos/resident.h"
#include "emulator/dos/text_buffer.h"
#include "platform/console.h"
#include "platform/dos/command_tail.h"
#include "platform/dos/dos_console.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_memory.h"
#include "platform/dos/far.h"

namespace qxfax::boardtsr {

namespace {

constexpr int STATUS_OK = 0;
constexpr int STATUS_FAILED = 1;
constexpr uint16_t PSP_ENVIRONMENT = 0x2C;  // segment of the program's environment block
constexpr uint16_t LAST_STANDARD_HANDLE = 4;

// The end of .bss, where the resident part ends (linker script).
extern "C" const char __bss_end[];

uint16_t NearOffset(const void* pointer) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(pointer));
}

template <typename T>
void CopyBytes(T& into, const T& from) {
  auto* to = reinterpret_cast<uint8_t*>(&into);
  const auto* source = reinterpret_cast<const uint8_t*>(&from);
  for (std::size_t i = 0; i < sizeof into; ++i) to[i] = source[i];
}

bool MarkMatches(uint16_t segment) {
  for (uint16_t i = 0; i < sizeof RESIDENT_MARK; ++i) {
    if (dos::PeekByte(segment, NearOffset(resident.mark + i)) != RESIDENT_MARK[i]) return false;
  }
  return dos::PeekWord(segment, NearOffset(&resident.size)) == sizeof(Resident);
}

// Returns the segment of the resident board the timer vector leads to, or 0.
uint16_t FindResident() {
  dos::Vector timer = dos::GetVector(TIMER_INTERRUPT);
  if (timer.offset != NearOffset(reinterpret_cast<const void*>(&TimerEntry))) return 0;
  return MarkMatches(timer.segment) ? timer.segment : 0;
}

// Returns the message that says why the call file cannot be loaded, or
// nullptr when all of its stretches are in place.
const char* LoadCall(const Options& options, Call& call) {
  dos::DosFiles files;
  uint16_t used = 0;
  for (uint8_t i = 0; i < options.call_files; ++i) {
    int handle = files.Open(options.call_file[i]);
    if (handle < 0) return "boardtsr: cannot open a /CALL: file\r\n$";
    int32_t got = files.Read(handle, std::span(call.bytes + used, CALL_BYTES - used));
    uint8_t probe;
    int32_t more = got >= 0 ? files.Read(handle, std::span(&probe, 1)) : -1;
    files.Close(handle);
    if (got < 0 || more < 0) return "boardtsr: cannot read a /CALL: file\r\n$";
    if (more != 0) return "boardtsr: the /CALL: files hold more than the board's 8192 bytes\r\n$";
    call.start[i] = used;
    call.length[i] = static_cast<uint16_t>(got);
    used = static_cast<uint16_t>(used + got);
  }
  call.stretches = options.call_files;
  return nullptr;
}

int Fail(platform::Console& console, const char* message) {
  platform::PrintString(console, message);
  return STATUS_FAILED;
}

int Install(const Options& options, platform::Console& console) {
  if (FindResident() != 0) return Fail(console, "boardtsr: a board is installed already\r\n$");
  if (SignatureAt(options.segment)) {
    return Fail(console, "boardtsr: another board answers at that segment\r\n$");
  }
  if (MemoryOfDos(options.segment)) {
    return Fail(console, "boardtsr: DOS manages the memory at that segment; choose another with"
                         " /SEG: (in DOSBox: umb=false)\r\n$");
  }
  if (!WindowIsMemory(options.segment)) {
    return Fail(console, "boardtsr: there is no memory at that segment\r\n$");
  }
  for (uint16_t i = 0; i < sizeof RESIDENT_MARK; ++i) resident.mark[i] = RESIDENT_MARK[i];
  resident.size = sizeof(Resident);
  resident.segment = options.segment;
  resident.keys = options.keys;
  BoardRecord& board = resident.board;
  board.faults = options.faults;
  board.remote_id_given = options.remote_id_given;
  CopyBytes(board.remote_id, options.remote_id);
  CopyBytes(board.call.caller, options.caller);
  if (const char* problem = LoadCall(options, board.call)) return Fail(console, problem);
  ResetRecord(board);

  // A fresh window, as a board that has just come up: all zeros, COMMAND
  // idle, and the signature last, once the board is ready to be found.
  dos::DosMemory memory;
  board::Mailbox window(memory, options.segment);
  for (uint16_t i = 0; i < board::MAILBOX_LENGTH; ++i) window.Write(i, 0);
  window.PostCommand(board::IDLE);
  window.CopyIn(board::SIGNATURE, board::SIGNATURE_TEXT);

  OldTimerVector = dos::GetVector(TIMER_INTERRUPT);
  OldKeyboardVector = dos::GetVector(KEYBOARD_INTERRUPT);
  uint16_t own = dos::OwnSegment();
  dos::SetVector(KEYBOARD_INTERRUPT, {NearOffset(reinterpret_cast<const void*>(&KeyboardEntry)), own});
  dos::SetVector(TIMER_INTERRUPT, {NearOffset(reinterpret_cast<const void*>(&TimerEntry)), own});

  char room[80];
  TextBuffer say(room);
  say.Text("boardtsr: the board answers at segment ").HexWord(options.segment).Text("\r\n");
  console.Write(say.Written());

  // The environment and the standard handles are of no use to the resident
  // board: give them back, so that no file stays open behind it.
  uint16_t environment = dos::PeekWord(own, PSP_ENVIRONMENT);
  if (environment != 0 && dos::FreeMemory(environment)) dos::PokeWord(own, PSP_ENVIRONMENT, 0);
  dos::DosFiles files;
  for (int handle = 0; handle <= LAST_STANDARD_HANDLE; ++handle) files.Close(handle);
  // Everything up to the end of .bss stays, counted from the PSP.
  uint16_t paragraphs = static_cast<uint16_t>((NearOffset(__bss_end) + 15u) / 16u);
  dos::KeepResident(STATUS_OK, paragraphs);
}

int Uninstall(platform::Console& console) {
  uint16_t segment = FindResident();
  if (segment == 0) return Fail(console, "boardtsr: no board is installed\r\n$");
  dos::Vector keyboard = dos::GetVector(KEYBOARD_INTERRUPT);
  bool keyboard_ours = keyboard.segment == segment &&
                       keyboard.offset == NearOffset(reinterpret_cast<const void*>(&KeyboardEntry));

  // Its record, read back whole: the resident copy is this very program,
  // so the record lies at the same offset in its segment as ours in ours.
  dos::CopyFromFar(segment, NearOffset(&resident), &resident, sizeof(Resident));
  dos::DosFiles files;
  int failed = WriteReceived(resident, files, console);

  // Only a board whose vectors nobody has taken over since can leave: the
  // program that did would go on to freed memory.
  if (!keyboard_ours) {
    return Fail(console, "boardtsr: INT 16h has been taken over since; the board stays\r\n$");
  }
  dos::Vector old_timer, old_keyboard;
  dos::CopyFromFar(segment, NearOffset(&OldTimerVector), &old_timer, sizeof old_timer);
  dos::CopyFromFar(segment, NearOffset(&OldKeyboardVector), &old_keyboard, sizeof old_keyboard);
  dos::SetVector(TIMER_INTERRUPT, old_timer);
  dos::SetVector(KEYBOARD_INTERRUPT, old_keyboard);
  // No program may find a board that is gone.
  for (uint16_t i = 0; i < board::SIGNATURE_LENGTH; ++i) dos::PokeByte(resident.segment, i, 0);
  if (!dos::FreeMemory(segment)) return Fail(console, "boardtsr: DOS kept the board's memory\r\n$");
  platform::PrintString(console, "boardtsr: the board is removed\r\n$");
  return failed == 0 ? STATUS_OK : STATUS_FAILED;
}

}  // namespace

}  // namespace qxfax::boardtsr

// boardtsr.com's entry, its main: crt0.S calls DosStart (platform/dos/runtime.cpp),
// which calls this. Returns the exit status.
extern "C" int DosMain() {
  using namespace qxfax::boardtsr;
  qxfax::dos::DosConsole console;
  // Options hold file names and keys: kept off the small stack.
  static Options options;
  if (const char* problem = ParseOptions(qxfax::dos::CommandTail(), options)) {
    return Fail(console, problem);
  }
  return options.uninstall ? Uninstall(console) : Install(options, console);
}
