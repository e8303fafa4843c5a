// The web page of a bulletin as a browser draws it: headless Chromium takes a screenshot of
// the page that orbendale-view writes, and known cells of the panel are checked against the
// VGA palette. The bulletin is the sample board's, made afresh by the real program from the
// generated user file, unless ORBENDALE_VIEW_BULLETIN names another one laid out the same way.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/end_to_end.h"
#include "view/panel.h"
#include "view/vga_palette.h"  // RgbColour

namespace orbendale {
namespace {

struct Image {
  std::size_t width = 0;
  std::size_t height = 0;
  std::vector<RgbColour> pixels;

  const RgbColour& At(std::size_t x, std::size_t y) const { return pixels[y * width + x]; }
};

std::uint32_t BigEndian32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i)
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

int Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Decodes a non-interlaced 8-bit RGB or RGBA PNG, as Chromium writes its screenshots.
std::optional<Image> DecodePng(const std::string& png) {
  if (png.size() < 8 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return std::nullopt;
  Image image;
  std::size_t channels = 0;
  std::string compressed;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = BigEndian32(png, at);
    const std::string type = png.substr(at + 4, 4);
    if (at + 12 + length > png.size()) return std::nullopt;
    const std::string data = png.substr(at + 8, length);
    at += 12 + length;
    if (type == "IHDR") {
      image.width = BigEndian32(data, 0);
      image.height = BigEndian32(data, 4);
      const int depth = data[8], colourType = data[9], interlace = data[12];
      if (depth != 8 || interlace != 0 || (colourType != 2 && colourType != 6)) return std::nullopt;
      channels = colourType == 2 ? 3 : 4;
    } else if (type == "IDAT") {
      compressed += data;
    } else if (type == "IEND") {
      break;
    }
  }
  if (channels == 0) return std::nullopt;
  const std::size_t stride = image.width * channels;
  std::vector<unsigned char> raw(image.height * (stride + 1));
  uLongf rawSize = raw.size();
  if (uncompress(raw.data(), &rawSize, reinterpret_cast<const Bytef*>(compressed.data()),
                 compressed.size()) != Z_OK ||
      rawSize != raw.size()) {
    return std::nullopt;
  }
  std::vector<unsigned char> previous(stride, 0), line(stride);
  image.pixels.reserve(image.width * image.height);
  for (std::size_t y = 0; y < image.height; ++y) {
    const unsigned char filter = raw[y * (stride + 1)];
    const unsigned char* in = &raw[y * (stride + 1) + 1];
    for (std::size_t x = 0; x < stride; ++x) {
      const int a = x >= channels ? line[x - channels] : 0;
      const int b = previous[x];
      const int c = x >= channels ? previous[x - channels] : 0;
      const int predictor = filter == 1   ? a
                            : filter == 2 ? b
                            : filter == 3 ? (a + b) / 2
                            : filter == 4 ? Paeth(a, b, c)
                                          : 0;
      line[x] = static_cast<unsigned char>(in[x] + predictor);
    }
    for (std::size_t x = 0; x < image.width; ++x) {
      const unsigned char* p = &line[x * channels];
      image.pixels.push_back({p[0], p[1], p[2]});
    }
    previous.swap(line);
  }
  return image;
}

// The VGA colours of the panel, written out here so that the test does not take them from
// the code under test.
constexpr RgbColour kBlue{0x00, 0x00, 0xAA};
constexpr RgbColour kLightGrey{0xAA, 0xAA, 0xAA};
constexpr RgbColour kDarkGrey{0x55, 0x55, 0x55};
constexpr RgbColour kLightGreen{0x55, 0xFF, 0x55};
constexpr RgbColour kBrightWhite{0xFF, 0xFF, 0xFF};

bool IsBlack(const RgbColour& c) { return c.red == 0 && c.green == 0 && c.blue == 0; }

bool IsNear(const RgbColour& c, const RgbColour& expected) {
  const auto near = [](int a, int b) { return std::abs(a - b) <= 6; };
  return near(c.red, expected.red) && near(c.green, expected.green) && near(c.blue, expected.blue);
}

std::string Show(const RgbColour& c) {
  char text[16];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", c.red, c.green, c.blue);
  return text;
}

// Where the panel's cells lie on the screenshot, measured on the picture itself: the title
// bar's top left block opens the panel (the cleared first row is empty, the page black), the
// bright white blocks of column 1 run down to the credit bar, and the dark grey block of
// column 78 closes each row.
struct Grid {
  double left = 0, top = 0, cellWidth = 0, rowHeight = 0;

  // A point in the cell of the panel's row (counted from 0, the cleared row) and column
  // (from 0), `down` being the share of the cell's height from its top.
  std::pair<std::size_t, std::size_t> Point(int row, int column, double down) const {
    return {static_cast<std::size_t>(left + (column + 0.5) * cellWidth),
            static_cast<std::size_t>(top + (row - 1 + down) * rowHeight)};
  }
};

std::optional<Grid> MeasureGrid(const Image& image) {
  std::optional<std::pair<std::size_t, std::size_t>> first;
  for (std::size_t y = 0; y < image.height && !first; ++y) {
    for (std::size_t x = 0; x < image.width && !first; ++x) {
      if (!IsBlack(image.At(x, y))) first = {x, y};
    }
  }
  if (!first) return std::nullopt;
  const auto [left, top] = *first;
  std::size_t bottom = top;
  for (std::size_t y = top; y < image.height; ++y) {
    if (IsNear(image.At(left + 2, y), kBrightWhite)) bottom = y;
  }
  Grid grid;
  grid.left = left;
  grid.top = top;
  grid.rowHeight = (bottom + 1 - top) / 20.0;
  const auto headerRow = static_cast<std::size_t>(top + 1.5 * grid.rowHeight);
  std::size_t right = left;
  for (std::size_t x = left; x < image.width; ++x) {
    if (!IsBlack(image.At(x, headerRow))) right = x;
  }
  grid.cellWidth = (right + 1 - left) / 78.0;
  if (grid.rowHeight < 4 || grid.cellWidth < 3) return std::nullopt;
  return grid;
}

// The sample board in a directory of its own: its configuration, its generated user file,
// and the bulletin that orbendale writes from them.
std::string SampleBoardBulletin(const TempDirectory& dir) {
  const std::string board = dir.PathOf("board");
  std::filesystem::create_directory(board);
  WriteFileBytes(board + "/DORVEX.CFG",
                 ReadFileBytes(ORBENDALE_SOURCE_DIR "/examples/sample-board/DORVEX.CFG"));
  RunCommand({ORBENDALE_SAMPLE_USERS_EXE, "USERS.DAT"}, board);
  RunCommand({ORBENDALE_EXE}, board);
  return board + "/CALLS.BBS";
}

std::string BulletinPath(const TempDirectory& dir) {
  const char* chosen = std::getenv("ORBENDALE_VIEW_BULLETIN");
  return chosen != nullptr && *chosen != '\0' ? chosen : SampleBoardBulletin(dir);
}

TEST(ViewerBrowserTest, ScreenshotShowsThePanelInTheVgaPalette) {
  const auto chromium = FindOnPath({"chromium", "chromium-browser"});
  if (!chromium) GTEST_SKIP() << "Chromium not found on PATH (Debian package: chromium)";

  TempDirectory dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string bulletinPath = BulletinPath(dir);
  const std::string bulletin = ReadFileBytes(bulletinPath);
  const Panel panel = BuildPanel(bulletin);
  ASSERT_GE(panel.rows.size(), 21U) << bulletinPath;
  const auto viewer =
      RunCommand({ORBENDALE_VIEW_EXE, "--html", "-o", "page.html", bulletinPath}, dir.path());
  ASSERT_EQ(viewer.exitStatus, 0) << viewer.errors;

  std::vector<std::string> args = {*chromium,
                                   "--headless",
                                   "--disable-gpu",
                                   "--disable-quic",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--user-data-dir=" + dir.PathOf("profile"),
                                   "--hide-scrollbars",
                                   "--force-device-scale-factor=1",
                                   "--window-size=1000,600",
                                   "--screenshot=" + dir.PathOf("shot.png")};
  if (::geteuid() == 0) args.push_back("--no-sandbox");  // Chromium refuses root otherwise
  args.push_back("file://" + dir.PathOf("page.html"));
  const auto browser = RunCommand(args, dir.path(), {}, std::chrono::seconds(120));
  // An ordinary user's Chromium needs user namespaces (or its setuid helper) for its sandbox;
  // a chroot or container without them cannot start it. Any other failure is one.
  if (browser.exitStatus != 0 && browser.errors.find("No usable sandbox") != std::string::npos) {
    GTEST_SKIP() << "Chromium cannot start its sandbox here (\"No usable sandbox\")";
  }
  ASSERT_EQ(browser.exitStatus, 0) << browser.errors;

  const auto image = DecodePng(ReadFileBytes(dir.PathOf("shot.png")));
  ASSERT_TRUE(image) << "no readable screenshot";
  const auto grid = MeasureGrid(*image);
  ASSERT_TRUE(grid) << "panel not found on the screenshot";

  // The longest bar reaches column 37 at least; its first cell is light green on blue.
  int barRow = 0;
  for (int row = 3; row <= 18 && barRow == 0; ++row) {
    if (panel.rows[row].size() > 36 && panel.rows[row][36].byte == 223) barRow = row;
  }
  ASSERT_NE(barRow, 0) << "no bar in " << bulletinPath;

  const struct {
    const char* what;
    int row, column;
    double down;
    RgbColour colour;
  } samples[] = {
      {"title bar, upper half block", 1, 10, 0.2, kBrightWhite},
      {"title bar below the half block", 1, 10, 0.85, kLightGrey},
      {"title text background", 1, 30, 0.5, kLightGrey},
      {"data row's box, a blank", 4, 4, 0.5, kBlue},
      {"user box, a blank", 4, 19, 0.5, kBlue},
      {"bar, upper half block", barRow, 36, 0.25, kLightGreen},
      {"bar, below the half block", barRow, 36, 0.8, kBlue},
      {"credit bar above the lower half block", 20, 5, 0.15, kLightGrey},
      {"credit bar, lower half block", 20, 5, 0.8, kDarkGrey},
  };
  for (const auto& sample : samples) {
    const auto [x, y] = grid->Point(sample.row, sample.column, sample.down);
    const RgbColour seen = image->At(x, y);
    EXPECT_TRUE(IsNear(seen, sample.colour))
        << sample.what << " at (" << x << ", " << y << "): " << Show(seen) << " instead of "
        << Show(sample.colour);
  }
  const int frameColumns[] = {0, 1, 2, 75, 76, 77};
  const RgbColour frameColours[] = {kBrightWhite, kLightGrey, kBlue, kBlue, kLightGrey, kDarkGrey};
  for (int row = 2; row <= 19; ++row) {
    for (int i = 0; i < 6; ++i) {
      const auto [x, y] = grid->Point(row, frameColumns[i], 0.5);
      const RgbColour seen = image->At(x, y);
      EXPECT_TRUE(IsNear(seen, frameColours[i]))
          << "frame row " << row << " column " << frameColumns[i] << ": " << Show(seen)
          << " instead of " << Show(frameColours[i]);
    }
  }
}

}  // namespace
}  // namespace orbendale
