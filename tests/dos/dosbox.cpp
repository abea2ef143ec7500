#include "tests/dos/dosbox.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/process.h"

namespace qxfax::test {

namespace {

constexpr int KILLED_BY_TIMEOUT = 137;  // timeout -s KILL: 128 + SIGKILL
constexpr const char* BATCH_FILE = "QXTEST.BAT";

// The machine the tests run on: DOSBox's defaults, less sound, and without
// upper memory and EMS, whose blocks would lie where the test board puts
// its window (d000). cycles=max runs the programs as fast as the host can.
constexpr const char* CONFIGURATION = R"([sdl]
output=surface
[dosbox]
machine=svga_s3
memsize=16
[cpu]
core=auto
cycles=max
[dos]
xms=true
ems=false
umb=false
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
disney=false
[sblaster]
sbtype=none
[gus]
gus=false
[midi]
mpu401=none
[joystick]
joysticktype=none
[serial]
serial1=disabled
serial2=disabled
[autoexec]
)";

}  // namespace

std::string DosProgram(const std::string& name) { return std::string(DOS_BUILD_DIR) + "/" + name; }

std::vector<std::string> ExitStatusInto(const std::string& file) {
  std::vector<std::string> lines;
  for (int n = 0; n < 255; ++n) {
    lines.push_back("IF ERRORLEVEL " + std::to_string(n) + " IF NOT ERRORLEVEL " +
                    std::to_string(n + 1) + " ECHO " + std::to_string(n) + ">>" + file);
  }
  lines.push_back("IF ERRORLEVEL 255 ECHO 255>>" + file);
  return lines;
}

int ReadExitStatus(const std::string& path) {
  std::ifstream in(path);
  int status = -1;
  if (!(in >> status)) return -1;
  int second;
  // Two numbers would mean the lines did not test what they claim.
  return in >> second ? -1 : status;
}

DosRun RunDosBox(const std::string& dir, const std::string& drive,
                 const std::vector<std::string>& lines, int timeout_seconds,
                 const std::string& serial1, const std::string& core) {
  // DOSBox keeps its AUTOEXEC small: the lines go into a batch file on the
  // drive, which AUTOEXEC calls.
  {
    std::ofstream batch(drive + "/" + BATCH_FILE, std::ios::trunc | std::ios::binary);
    for (const auto& line : lines) batch << line << "\r\n";
  }
  std::string config = dir + "/dosbox.conf";
  {
    std::ofstream out(config, std::ios::trunc);
    std::string configuration = CONFIGURATION;
    std::string disabled = "serial1=disabled\n";
    configuration.replace(configuration.find(disabled), disabled.size(), "serial1=" + serial1 + "\n");
    std::string auto_core = "core=auto\n";
    configuration.replace(configuration.find(auto_core), auto_core.size(), "core=" + core + "\n");
    out << configuration;
    out << "mount c \"" << drive << "\"\nc:\ncall " << BATCH_FILE << "\nexit\n";
  }
  std::string home = dir + "/dosbox-home";
  std::filesystem::create_directories(home);
  std::string log = dir + "/dosbox.log";
  Process dosbox(Process::Setup{
      {TIMEOUT_PATH, "-s", "KILL", std::to_string(timeout_seconds), DOSBOX_PATH, "-conf", config,
       "-noconsole"},
      {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "HOME=" + home},
      dir,
      log});
  DosRun run;
  std::string out = dosbox.ReadAll();
  int status = dosbox.Wait();
  std::ifstream in(log);
  run.log = out + std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  run.finished = dosbox.Started() && status == 0;
  if (status == KILLED_BY_TIMEOUT) run.log += "\n(DOSBox did not end in time and was killed)\n";
  return run;
}

}  // namespace qxfax::test
