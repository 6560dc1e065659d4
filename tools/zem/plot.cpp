#include "tools/zem/plot.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "tools/zem/pending_file.h"

extern char** environ;

namespace {

// A perceptually even palette from black through purple and red to pale yellow: equal
// steps in dB look like equal steps in brightness.
constexpr const char* kPalette =
    "set palette defined (0 '#000004', 1 '#3b0f70', 2 '#8c2981', 3 '#de4968', "
    "4 '#fe9f6d', 5 '#fcfdbf')\n";
// Frequencies worth a label on a log axis from 20 Hz to 20 kHz.
constexpr double kFrequencyTicksHz[] = {20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000};
// Response plots show this much below their loudest point: deep enough for four poles'
// roll-off over a few octaves.
constexpr double kResponseRangeDb = 130.0;
// A sheet gives each spectrogram's plot area this many pixels: wide enough to follow a
// sweep, tall enough to read a ridge against the octaves. Around and between them, room
// for the labels, the titles and, on the right, the colour scale.
constexpr int kSheetPanelWidth = 540;
constexpr int kSheetPanelHeight = 230;
constexpr int kSheetLeft = 80;    // frequency labels
constexpr int kSheetRight = 150;  // colour scale and its label
constexpr int kSheetTop = 95;     // the sheet's title and the first row's titles
constexpr int kSheetBottom = 80;  // time labels
constexpr int kSheetBetweenColumns = 130;
constexpr int kSheetBetweenRows = 125;

// A text as a gnuplot single-quoted string, in which only the quote itself needs care.
std::string quoted(const std::string& text) {
  std::string result = "'";
  for (const char c : text) {
    if (c == '\'') {
      result += "''";
    } else if (static_cast<unsigned char>(c) < 0x20) {
      result += ' ';
    } else {
      result += c;
    }
  }
  return result + "'";
}

std::string quotedPath(const std::filesystem::path& path) {
  const std::string text = path.string();
  if (text.find_first_of("\n\r") != std::string::npos) {
    throw std::runtime_error("cannot draw into " + text + ": the name holds a line break");
  }
  return quoted(text);
}

std::string frequencyLabel(double hz) {
  char text[16];
  if (hz >= 1000.0) {
    std::snprintf(text, sizeof text, "%gk", hz / 1000.0);
  } else {
    std::snprintf(text, sizeof text, "%g", hz);
  }
  return text;
}

// A folder for gnuplot's data and script, removed with everything in it at the end.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zem-plot.XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
      throw std::runtime_error(std::string("cannot make a scratch folder: ") +
                               std::strerror(errno));
    }
    path_ = name.data();
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  std::filesystem::path file(const char* name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::string lastLine(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string line;
  std::string last;
  while (std::getline(in, line)) {
    if (!line.empty()) last = line;
  }
  return last;
}

// The PNG terminal at a picture's size in pixels.
std::string terminal(int width = kPictureWidth, int height = kPictureHeight) {
  return "set terminal pngcairo size " + std::to_string(width) + "," + std::to_string(height) +
         " font 'sans,13' noenhanced linewidth 1.5\n";
}

// Runs gnuplot on a script file, with an argument vector and no shell in between, and
// its complaints kept for the error message.
void runGnuplot(const ScratchFolder& scratch, const std::string& script) {
  const std::filesystem::path scriptPath = scratch.file("plot.gp");
  const std::filesystem::path complaints = scratch.file("gnuplot.err");
  {
    std::ofstream out(scriptPath);
    out << script;
    if (!out) throw std::runtime_error("cannot write the plot script");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, complaints.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::string program = "gnuplot";
  std::string scriptArgument = scriptPath.string();
  char* arguments[] = {program.data(), scriptArgument.data(), nullptr};
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, "gnuplot", &actions, nullptr, arguments, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    throw std::runtime_error(std::string("cannot run gnuplot: ") + std::strerror(spawned));
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("lost track of gnuplot");
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    const std::string complaint = lastLine(complaints);
    throw std::runtime_error("gnuplot failed" + (complaint.empty() ? "" : ": " + complaint));
  }
}

// Labels in Hz for an axis that runs over the logarithm of the frequency.
std::string logFrequencyTics() {
  std::string tics = "set ytics (";
  for (const double hz : kFrequencyTicksHz) {
    char position[32];
    std::snprintf(position, sizeof position, "%.6f", std::log10(hz));
    tics += (tics.back() == '(' ? "" : ", ") + quoted(frequencyLabel(hz)) + " " + position;
  }
  return tics + ")\n";
}

// A spectrogram's levels as raw floats, the way gnuplot reads a binary array.
void writeLevels(const Spectrogram& spectrogram, const std::filesystem::path& data) {
  std::ofstream out(data, std::ios::binary);
  out.write(reinterpret_cast<const char*>(spectrogram.levelDb.data()),
            static_cast<std::streamsize>(spectrogram.levelDb.size() * sizeof(float)));
  if (!out) throw std::runtime_error("cannot write the spectrogram's data");
}

// The commands that draw one spectrogram from its data file, axes and colours included.
// The rows are spaced evenly in log frequency, so the picture is drawn against the
// logarithm of the frequency and labelled in Hz.
std::string spectrogramPlot(const Spectrogram& spectrogram, const std::filesystem::path& data) {
  const double lowLog = std::log10(spectrogram.lowestHz);
  const double highLog = std::log10(spectrogram.highestHz);
  const double rowStep = (highLog - lowLog) / static_cast<double>(spectrogram.rows - 1);
  const double seconds =
      spectrogram.secondsPerColumn * static_cast<double>(spectrogram.columns - 1);
  std::ostringstream script;
  script << kPalette << "set cbrange [" << kSpectrogramFloorDb << ":0]\n"
         << "set xrange [0:" << seconds << "]\n"
         << "set yrange [" << lowLog << ":" << highLog << "]\n"
         << logFrequencyTics() << "set tics out\nunset key\n"
         << "plot " << quotedPath(data) << " binary array=(" << spectrogram.columns << ","
         << spectrogram.rows << ") format='%float' dx=" << spectrogram.secondsPerColumn
         << " dy=" << rowStep << " origin=(0," << lowLog << ") with image\n";
  return script.str();
}

}  // namespace

void plotSpectrogram(const Spectrogram& spectrogram, const std::string& title,
                     const std::filesystem::path& png) {
  const ScratchFolder scratch;
  const std::filesystem::path data = scratch.file("levels.f32");
  writeLevels(spectrogram, data);
  PendingFile picture(png);
  std::ostringstream script;
  script << terminal() << "set output " << quotedPath(picture.path()) << "\n"
         << "set title " << quoted(title) << " font ',15'\n"
         << "set xlabel 'time (s)'\nset ylabel 'frequency (Hz)'\n"
         << "set cblabel 'level (dB)'\n"
         << spectrogramPlot(spectrogram, data);
  runGnuplot(scratch, script.str());
  picture.commit();
}

void plotSpectrogramSheet(const std::vector<SpectrogramPanel>& panels, std::size_t columns,
                          const std::string& title, const std::filesystem::path& png) {
  if (panels.empty() || columns == 0) throw std::runtime_error("no spectrogram to draw");
  const ScratchFolder scratch;
  std::vector<std::filesystem::path> data;
  for (std::size_t i = 0; i < panels.size(); ++i) {
    data.push_back(scratch.file(("levels-" + std::to_string(i) + ".f32").c_str()));
    writeLevels(panels[i].spectrogram, data.back());
  }
  const auto rows = static_cast<int>((panels.size() + columns - 1) / columns);
  const auto across = static_cast<int>(columns);
  const int width =
      kSheetLeft + kSheetRight + across * kSheetPanelWidth + (across - 1) * kSheetBetweenColumns;
  const int height =
      kSheetTop + kSheetBottom + rows * kSheetPanelHeight + (rows - 1) * kSheetBetweenRows;
  // gnuplot places the panels by fractions of the picture.
  const auto fractionAcross = [width](int pixels) { return static_cast<double>(pixels) / width; };
  const auto fractionDown = [height](int pixels) { return static_cast<double>(pixels) / height; };
  PendingFile picture(png);
  std::ostringstream script;
  script << terminal(width, height) << "set output " << quotedPath(picture.path()) << "\n"
         << "set multiplot layout " << rows << "," << columns << " title " << quoted(title)
         << " font ',17' margins " << fractionAcross(kSheetLeft) << ","
         << 1.0 - fractionAcross(kSheetRight) << "," << fractionDown(kSheetBottom) << ","
         << 1.0 - fractionDown(kSheetTop) << " spacing " << fractionAcross(kSheetBetweenColumns)
         << "," << fractionDown(kSheetBetweenRows) << "\n"
         << "set xlabel 'time (s)'\nset ylabel 'frequency (Hz)'\n";
  for (std::size_t i = 0; i < panels.size(); ++i) {
    const bool lastOfRow = (i + 1) % columns == 0 || i + 1 == panels.size();
    script << "set title " << quoted(panels[i].title) << " font ',15'\n"
           << (lastOfRow ? "set colorbox\nset cblabel 'level (dB)'\n"
                         : "unset colorbox\nunset cblabel\n")
           << "unset label\n";
    if (!panels[i].note.empty()) {
      script << "set label 1 " << quoted(panels[i].note)
             << " at graph 0.02, graph 0.93 front textcolor rgb 'white' font ',12'\n";
    }
    script << spectrogramPlot(panels[i].spectrogram, data[i]);
  }
  script << "unset multiplot\n";
  runGnuplot(scratch, script.str());
  picture.commit();
}

void plotResponses(const std::vector<ResponseCurve>& curves, const std::string& title,
                   const std::filesystem::path& png) {
  const ScratchFolder scratch;
  const std::filesystem::path data = scratch.file("responses.txt");
  double loudest = -kResponseRangeDb;
  {
    std::ofstream out(data);
    for (const ResponseCurve& curve : curves) {
      const MagnitudeResponse& r = curve.response;
      for (std::size_t i = 0; i < r.frequencyHz.size(); ++i) {
        out << r.frequencyHz[i] << ' ' << r.levelDb[i] << '\n';
        if (r.frequencyHz[i] >= kFrequencyTicksHz[0]) loudest = std::max(loudest, r.levelDb[i]);
      }
      // Two blank lines end a data set, which gnuplot then reads by its index.
      out << "\n\n";
    }
    if (!out) throw std::runtime_error("cannot write the responses' data");
  }
  PendingFile picture(png);
  const double top = 10.0 * std::ceil((loudest + 3.0) / 10.0);
  std::ostringstream script;
  script << terminal() << "set output " << quotedPath(picture.path()) << "\n"
         << "set title " << quoted(title) << " font ',15'\n"
         << "set xlabel 'frequency (Hz)'\nset ylabel 'gain (dB)'\n"
         << "set logscale x\nset xrange [" << kFrequencyTicksHz[0] << ":"
         << kFrequencyTicksHz[std::size(kFrequencyTicksHz) - 1] << "]\n"
         << "set yrange [" << top - kResponseRangeDb << ":" << top << "]\n"
         << "set xtics (";
  for (const double hz : kFrequencyTicksHz) {
    script << (hz == kFrequencyTicksHz[0] ? "" : ", ") << quoted(frequencyLabel(hz)) << " " << hz;
  }
  script << ")\nset ytics 20\nset grid xtics ytics lc rgb '#d0d0d0'\n"
         << "set key bottom left box opaque\nplot ";
  for (std::size_t i = 0; i < curves.size(); ++i) {
    script << (i == 0 ? "" : ", ") << quotedPath(data) << " index " << i
           << " with lines linewidth 2 title " << quoted(curves[i].title);
  }
  script << "\n";
  runGnuplot(scratch, script.str());
  picture.commit();
}
