// relay.com: installs the relay, a resident board whose answers come from a
// faxboard on Linux over a serial link; or, with /U, removes it.
#include "board/codes.h"
#include "board/locate.h"
#include "board/mailbox.h"
#include "emulator/dos/claim.h"
#include "emulator/dos/relay_resident.h"
#include "emulator/dos/text_buffer.h"
#include "emulator/dos/uart.h"
#include "platform/console.h"
#include "platform/dos/command_tail.h"
#include "platform/dos/dos_console.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/far.h"

namespace qxfax::boardtsr {

namespace {

constexpr int STATUS_OK = 0;
constexpr int STATUS_FAILED = 1;
constexpr uint16_t PSP_ENVIRONMENT = 0x2C;
constexpr uint16_t LAST_STANDARD_HANDLE = 4;
// The BIOS's tick count, 18.2 a second, in its data area.
constexpr uint16_t BIOS_DATA = 0x0040;
constexpr uint16_t BIOS_TICKS = 0x6C;
constexpr uint16_t TICKS_A_SECOND = 18;
constexpr uint16_t MAX_WAIT_SECONDS = 3600;

const char USAGE[] =
    "usage: RELAY [/SEG:hhhh] [/COM:1|2] [/WAIT:s]\r\n"
    "       RELAY /U\r\n"
    "Installs a board at segment hhhh (d000) whose answers come from faxboard\r\n"
    "--relay over serial port COM1 or COM2 (1) at 115200 bit/s, and waits up to\r\n"
    "s seconds (10) for faxboard to answer. /U removes it.\r\n$";
static_assert(board::DEFAULT_SEGMENT == 0xD000, "the usage names the default segment");

// The end of what the tick needs (relay.ld): the install code behind it is
// given back to DOS.
extern "C" const char __resident_end[];

struct Options {
  bool uninstall = false;
  uint16_t segment = board::DEFAULT_SEGMENT;
  uint16_t port = COM1;
  uint16_t wait_seconds = 10;
};

uint16_t NearOffset(const void* pointer) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(pointer));
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// Returns whether word starts with prefix (any case); value is the rest.
bool Option(std::span<const char> word, const char* prefix, std::span<const char>& value) {
  std::size_t i = 0;
  for (; prefix[i] != '\0'; ++i) {
    if (i >= word.size() || Lower(word[i]) != Lower(prefix[i])) return false;
  }
  value = word.subspan(i);
  return true;
}

bool Number(std::span<const char> text, uint16_t base, uint16_t& value) {
  if (text.empty() || text.size() > 5) return false;
  uint32_t total = 0;
  for (char c : text) {
    c = Lower(c);
    uint16_t digit = c >= '0' && c <= '9' ? static_cast<uint16_t>(c - '0')
                     : c >= 'a' && c <= 'f' ? static_cast<uint16_t>(c - 'a' + 10)
                                            : 0xFF;
    if (digit >= base) return false;
    total = total * base + digit;
  }
  if (total > 0xFFFF) return false;
  value = static_cast<uint16_t>(total);
  return true;
}

// Returns nullptr, or the "$"-ended message that says what is wrong.
const char* Parse(std::span<const char> tail, Options& options) {
  std::size_t at = 0;
  for (;;) {
    while (at < tail.size() && (tail[at] == ' ' || tail[at] == '\t')) ++at;
    if (at == tail.size() || tail[at] == '\r' || tail[at] == '\0') return nullptr;
    std::size_t start = at;
    while (at < tail.size() && tail[at] != ' ' && tail[at] != '\t' && tail[at] != '\r' && tail[at] != '\0') ++at;
    std::span<const char> word = tail.subspan(start, at - start), value;
    uint16_t number = 0;
    if (word.size() == 2 && Option(word, "/u", value)) {
      options.uninstall = true;
    } else if (Option(word, "/seg:", value)) {
      if (!Number(value, 16, number) || !board::IsBoardSegment(number)) {
        return "relay: /SEG: programs look for the board only at 8000, 8080, ... ef80\r\n$";
      }
      options.segment = number;
    } else if (Option(word, "/com:", value)) {
      if (!Number(value, 10, number) || (number != 1 && number != 2)) return "relay: /COM: 1 or 2\r\n$";
      options.port = number == 1 ? COM1 : COM2;
    } else if (Option(word, "/wait:", value)) {
      if (!Number(value, 10, number) || number > MAX_WAIT_SECONDS) {
        return "relay: /WAIT: seconds, at most 3600\r\n$";
      }
      options.wait_seconds = number;
    } else {
      return USAGE;
    }
  }
}

int Fail(platform::Console& console, const char* message) {
  platform::PrintString(console, message);
  return STATUS_FAILED;
}

// Returns the segment of the installed relay the timer vector leads to, or 0.
uint16_t FindResident() {
  dos::Vector timer = dos::GetVector(RELAY_TIMER_INTERRUPT);
  if (timer.offset != NearOffset(reinterpret_cast<const void*>(&RelayTimerEntry))) return 0;
  for (uint16_t i = 0; i < sizeof RELAY_MARK; ++i) {
    if (dos::PeekByte(timer.segment, NearOffset(relay_state.mark + i)) != RELAY_MARK[i]) return 0;
  }
  return dos::PeekWord(timer.segment, NearOffset(&relay_state.size)) == sizeof(RelayState)
             ? timer.segment
             : 0;
}

// Returns whether a UART answers at port: its scratch register keeps what
// is written there.
bool UartThere(uint16_t port) {
  for (uint8_t pattern : {uint8_t{0x55}, uint8_t{0xAA}}) {
    PortOut(port + UART_SCRATCH, pattern);
    if (PortIn(port + UART_SCRATCH) != pattern) return false;
  }
  return true;
}

void SetUpUart(uint16_t port) {
  PortOut(port + UART_IER, 0);  // polled from the timer: no interrupts of its own
  PortOut(port + UART_LCR, LCR_DLAB);
  PortOut(port + UART_DATA, static_cast<uint8_t>(DIVISOR_115200));
  PortOut(port + UART_IER, static_cast<uint8_t>(DIVISOR_115200 >> 8));
  PortOut(port + UART_LCR, LCR_8N1);
  PortOut(port + UART_FCR, FCR_FIFO_14);
  PortOut(port + UART_MCR, MCR_DTR_RTS);
  while ((PortIn(port + UART_LSR) & LSR_DATA_READY) != 0) PortIn(port + UART_DATA);
}

uint16_t BiosTicks() { return dos::PeekWord(BIOS_DATA, BIOS_TICKS); }

int Install(const Options& options, platform::Console& console) {
  if (FindResident() != 0) return Fail(console, "relay: a relay is installed already\r\n$");
  if (SignatureAt(options.segment)) return Fail(console, "relay: another board answers at that segment\r\n$");
  if (MemoryOfDos(options.segment)) {
    return Fail(console, "relay: DOS manages the memory at that segment; choose another with"
                         " /SEG: (in DOSBox: umb=false)\r\n$");
  }
  if (!WindowIsMemory(options.segment)) return Fail(console, "relay: there is no memory at that segment\r\n$");
  if (!UartThere(options.port)) return Fail(console, "relay: no serial port answers there\r\n$");

  RelayState& s = relay_state;
  for (uint16_t i = 0; i < sizeof RELAY_MARK; ++i) s.mark[i] = RELAY_MARK[i];
  s.size = sizeof(RelayState);
  s.segment = options.segment;
  s.port = options.port;
  // A fresh window, all zeros and COMMAND idle, without the signature:
  // faxboard writes it once it answers, so that no program finds a board
  // before there is one.
  for (uint16_t i = 0; i < board::MAILBOX_LENGTH; ++i) dos::PokeByte(options.segment, i, 0);
  dos::PokeByte(options.segment, board::COMMAND, board::IDLE);
  SetUpUart(options.port);

  asm volatile("cli" ::: "memory");
  OldRelayTimerVector = dos::GetVector(RELAY_TIMER_INTERRUPT);
  dos::SetVector(RELAY_TIMER_INTERRUPT,
                 {NearOffset(reinterpret_cast<const void*>(&RelayTimerEntry)), dos::OwnSegment()});
  SetTimerDivisor(PIT_DIVISOR_1KHZ);
  asm volatile("sti" ::: "memory");

  char room[100];
  TextBuffer say(room);
  say.Text("relay: the board's window is at segment ").HexWord(options.segment).Text(", relayed over COM")
      .Decimal(options.port == COM1 ? 1 : 2).Text("\r\n");
  console.Write(say.Written());

  // Waits for faxboard: the programs run next would find no board before.
  uint16_t start = BiosTicks();
  uint32_t limit = uint32_t{options.wait_seconds} * TICKS_A_SECOND;
  while (!*static_cast<volatile bool*>(&s.ever_up) && uint16_t(BiosTicks() - start) < limit) {
    asm volatile("hlt" ::: "memory");
  }
  say.Clear();
  say.Text(s.ever_up ? "relay: faxboard answers\r\n"
                     : "relay: no faxboard yet; the board answers once one connects\r\n");
  console.Write(say.Written());

  uint16_t own = dos::OwnSegment();
  uint16_t environment = dos::PeekWord(own, PSP_ENVIRONMENT);
  if (environment != 0 && dos::FreeMemory(environment)) dos::PokeWord(own, PSP_ENVIRONMENT, 0);
  dos::DosFiles files;
  for (int handle = 0; handle <= LAST_STANDARD_HANDLE; ++handle) files.Close(handle);
  uint16_t paragraphs = static_cast<uint16_t>((NearOffset(__resident_end) + 15u) / 16u);
  dos::KeepResident(STATUS_OK, paragraphs);
}

int Uninstall(platform::Console& console) {
  uint16_t segment = FindResident();
  if (segment == 0) return Fail(console, "relay: no relay is installed (or INT 08h was taken over since)\r\n$");
  dos::Vector old_timer;
  uint16_t window = dos::PeekWord(segment, NearOffset(&relay_state.segment));
  uint16_t port = dos::PeekWord(segment, NearOffset(&relay_state.port));
  dos::CopyFromFar(segment, NearOffset(&OldRelayTimerVector), &old_timer, sizeof old_timer);
  asm volatile("cli" ::: "memory");
  SetTimerDivisor(PIT_DIVISOR_BIOS);
  dos::SetVector(RELAY_TIMER_INTERRUPT, old_timer);
  asm volatile("sti" ::: "memory");
  PortOut(port + UART_MCR, 0);  // DTR down: faxboard's side sees the relay go
  for (uint16_t i = 0; i < board::SIGNATURE_LENGTH; ++i) dos::PokeByte(window, i, 0);
  if (!dos::FreeMemory(segment)) return Fail(console, "relay: DOS kept the relay's memory\r\n$");
  platform::PrintString(console, "relay: removed\r\n$");
  return STATUS_OK;
}

}  // namespace

}  // namespace qxfax::boardtsr

// relay.com's entry, its main: crt0.S calls DosStart (platform/dos/runtime.cpp),
// which calls this. Returns the exit status.
extern "C" int DosMain() {
  using namespace qxfax::boardtsr;
  qxfax::dos::DosConsole console;
  Options options;
  if (const char* problem = Parse(qxfax::dos::CommandTail(), options)) return Fail(console, problem);
  return options.uninstall ? Uninstall(console) : Install(options, console);
}
