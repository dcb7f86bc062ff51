// page_threads_test.cpp - The same job comes out whatever the threads, the vector code and the
// state of the page's layers: random jobs converted on the calling thread alone with the
// baseline vectors, and on several threads with the wider vectors.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "buffer.h"
#include "card_settings.h"
#include "convert_page.h"
#include "rand_sequence.h"
#include "vector_width.h"
#include "worker_pool.h"
#include "zelto_config.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One page of a random job: its settings and its picture.
struct RandomPage {
  ZeltoProp prop{};
  ZeltoOemDev oemdev{};
  Bytes pixels;  // bottom row first, as the page loop captures it
};

// 'Pick()' - A number from lo to hi, both included.
int Pick(std::mt19937& rng, int lo, int hi) {
  return std::uniform_int_distribution<int>(lo, hi)(rng);
}

// 'RandomPicture()' - A picture of some kind: gradients with a dark spot, noise, text-like strokes,
// one colour, white, or dark noise for the black-dot extraction.
Bytes RandomPicture(std::mt19937& rng, int32_t w, int32_t h) {
  Bytes pixels(3 * static_cast<size_t>(w) * h);
  const int kind = Pick(rng, 0, 5);
  const uint8_t base = static_cast<uint8_t>(Pick(rng, 0, 255));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* px = pixels.data() + 3 * (static_cast<size_t>(y) * w + x);
      switch (kind) {
        case 0: {
          const bool spot = (x - w / 3) * (x - w / 3) + (y - h / 2) * (y - h / 2) < h * h / 16;
          px[0] = spot ? 20 : static_cast<uint8_t>(x * 255 / w);
          px[1] = spot ? 30 : static_cast<uint8_t>(y * 255 / h);
          px[2] = spot ? 25 : static_cast<uint8_t>(x + y);
          break;
        }
        case 1:
          for (int c = 0; c < 3; ++c) px[c] = static_cast<uint8_t>(rng());
          break;
        case 2: {
          const uint8_t v = (y / 5) % 3 == 0 && (x / 3) % 4 != 3 ? 0 : 255;
          px[0] = px[1] = px[2] = v;
          break;
        }
        case 3:
          px[0] = base;
          px[1] = static_cast<uint8_t>(base / 2);
          px[2] = static_cast<uint8_t>(255 - base);
          break;
        case 4:
          px[0] = px[1] = px[2] = 255;
          break;
        default:
          for (int c = 0; c < 3; ++c) px[c] = static_cast<uint8_t>(rng() % 160);
      }
    }
  return pixels;
}

// 'RandomJob()' - A job of one to three pages with the settings a print dialog may give.
std::vector<RandomPage> RandomJob(std::mt19937& rng, bool small) {
  std::vector<RandomPage> pages(static_cast<size_t>(Pick(rng, 1, 3)));
  const int32_t ribbon = Pick(rng, 0, kRibbonCount - 1);
  const int32_t print_side = Pick(rng, 0, 1);
  const int32_t dither = Pick(rng, 0, 2);
  for (size_t i = 0; i < pages.size(); ++i) {
    RandomPage& page = pages[i];
    ZeltoProp& prop = page.prop;
    const bool card = !small && Pick(rng, 0, 2) == 0;
    prop.width = card ? 648 : Pick(rng, 1, small ? 120 : 700);
    prop.height = card ? 1016 : Pick(rng, 1, small ? 200 : 600);
    prop.orientation = Pick(rng, 0, 3) == 0 ? 2 : 1;
    prop.ribbon = ribbon;
    prop.ribbon_type = Pick(rng, 0, 1);
    prop.side = print_side == 1 ? static_cast<int32_t>(i % 2) : 0;
    ZeltoOemDev& o = page.oemdev;
    o.dwDocRibbon = ribbon;
    o.dwCCMain = Pick(rng, -10, 10) * 10;
    o.dwCCYellow = Pick(rng, -3, 3) * 10;
    o.dwCCMagenta = Pick(rng, -3, 3) * 10;
    o.dwCCCyan = Pick(rng, -3, 3) * 10;
    o.dwCCBlack = Pick(rng, -10, 10) * 10;
    o.dwDocRibbonSplit = Pick(rng, 0, 3) == 0;
    o.dwDocFlip = Pick(rng, 0, 3) | Pick(rng, 0, 3) << 8;
    o.dwBPDot = Pick(rng, 1, 10) * 10;
    o.dwBPThreshold = 50;
    o.dwBPDitherDegree = 100;
    o.dwErase = Pick(rng, 0, 10) * 10;
    o.dwMSTrack1 = o.dwMSTrack2 = o.dwMSTrack3 = o.dwJISTrack = 3;
    o.dwDocResin = Pick(rng, 2, 3);
    o.dwDocQualityMode = Pick(rng, 0, 4) == 0;
    o.dwDocQualitySpeed = Pick(rng, 0, 1);
    o.dwDocDither = dither;
    o.dwDocPrintSide = print_side == 1 && (i % 2 == 1 || i + 1 < pages.size());
    o.dwDocMediaFront = Pick(rng, 0, 2) == 0 ? Pick(rng, 0, 6) : kMediaStandard;
    o.dwDocMediaBack = Pick(rng, 0, 2) == 0 ? Pick(rng, 0, 6) : kMediaStandard;
    o.dwDocLamiSide = Pick(rng, 0, 4) == 0 ? Pick(rng, 1, 3) : 0;
    o.dwDocLamiOverlay = Pick(rng, 0, 5) != 0;
    page.pixels = RandomPicture(rng, prop.width, prop.height);
  }
  return pages;
}

// 'Convert()' - The page jobs of a whole job, converted in order as the page loop does. With
// drawn_layers the layers are taken as drawn into, so that the conversion copies them as it copies
// the colour.
Bytes Convert(const std::vector<RandomPage>& pages, bool drawn_layers) {
  SeedRandValues(1);
  Bytes out;
  for (const RandomPage& page : pages) {
    ZeltoConfig config{};
    config.prop = page.prop;
    config.oemdev = page.oemdev;
    if (!AllocPageBuffers(&config)) return {};
    std::memcpy(config.bmp.pColor.get(), page.pixels.data(), page.pixels.size());
    if (drawn_layers && !FillLayers(&config)) return {};
    const uint32_t length = ConvertPage(config);
    out.insert(out.end(), config.bmp.lpPRN.get(), config.bmp.lpPRN.get() + length);
    out.push_back(static_cast<uint8_t>(length == 0));  // a failed page shows too
    FreeZeltoConfig(&config);
  }
  return out;
}

// 'CompareRandomJobs()' - The checks of every job: one thread with the baseline vectors against
// several threads with the wider ones, with blank and with drawn layers.
void CompareRandomJobs(int jobs, bool small) {
  std::mt19937 rng(20240611);
  for (int j = 0; j < jobs; ++j) {
    const std::vector<RandomPage> pages = RandomJob(rng, small);
    SetConversionThreadsForTest(1);
    SetWideVectorsForTest(false);
    const Bytes alone = Convert(pages, false);
    ASSERT_FALSE(alone.empty());
    SetConversionThreadsForTest(4);
    SetWideVectorsForTest(true);
    EXPECT_EQ(Convert(pages, false), alone) << "job " << j << ", ribbon " << pages[0].prop.ribbon;
    EXPECT_EQ(Convert(pages, true), alone) << "job " << j << " with drawn layers";
  }
  SetConversionThreadsForTest(0);
}

TEST(PageThreads, RandomJobsComeOutTheSameOnOneThreadAndOnSeveral) {
  CompareRandomJobs(40, false);
}

// Small pages, many of them: the thread sanitizer job of CI runs this one.
TEST(PageThreads, SmallRandomJobsComeOutTheSame) {
  CompareRandomJobs(60, true);
}

}  // namespace
