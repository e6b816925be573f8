// The music visualizer: key mapping, colour schemes, the spectrum of a sine,
// smoothing, silence and fading, and the frame hand-over between threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <set>
#include <thread>

#include "lighting/Visualizer.h"
#include "tests/fakes/FakeAudioLoopback.h"

namespace {

// Sample rate of every generated sine, the same 48000 the fake reports as its format; a frequency
// of k x kRate / kFftSize then falls exactly on FFT bin k.
constexpr int kRate = 48000;

// Packs a colour with red in the low byte, green in the next and blue in the third, leaving the
// top byte zero; R, G and B below unpack the same layout, so Ref(254, 0, 0) is 0xFE.
uint32_t Ref(int r, int g, int b) {
    return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16;
}
int R(uint32_t c) {
    return static_cast<int>(c & 0xFF);
}
int G(uint32_t c) {
    return static_cast<int>(c >> 8 & 0xFF);
}
int B(uint32_t c) {
    return static_cast<int>(c >> 16 & 0xFF);
}

// A channel at full brightness: 255 x 100 x 2.55 / 256, truncated.
int Full(double v) {
    // Worked numbers: Full(255) is 65025 / 256 = 254.0, giving 254, and Full(64) is 16320 / 256 =
    // 63.75, giving 63; these are the f and q values the colour tests compare against.
    return static_cast<int>(v * 100 * 2.55 / 256);
}

// Images are row-major, so pixel (x, y) sits at y x kImageWidth + x; the corner checks below treat
// the image as 256 columns by 64 rows.
uint32_t At(const Visualizer::Image& image, int x, int y) {
    return image[static_cast<size_t>(y * Visualizer::kImageWidth + x)];
}

// Writes each value twice, as identical left and right samples, so frames x 2 floats come out;
// startFrame carries the phase on, letting consecutive chunks such as the feeder's i x 720 join
// without a jump.
std::vector<float> StereoSine(double frequency, double amplitude, int frames, int startFrame = 0) {
    std::vector<float> samples;
    for (int i = startFrame; i < startFrame + frames; ++i) {
        float v = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * frequency * i / kRate));
        samples.push_back(v);
        samples.push_back(v);
    }
    return samples;
}

// audio is declared before visualizer so the shared state exists when the fake is built from it;
// the test keeps that state to push samples, fail the device or fire default changes under the
// visualizer. Init runs in the constructor, and is the one open counted in the device test.
struct Rig {
    std::shared_ptr<FakeAudioLoopback::State> audio = std::make_shared<FakeAudioLoopback::State>();
    Visualizer visualizer{std::make_unique<FakeAudioLoopback>(audio)};
    Rig() { visualizer.Init(); }
};

// With 6 rows and 21 columns the bands step by 10 from 7 and the positions by 12 from 0, so the
// last column lands at 240, inside the 256-wide image.
TEST(VisualizerKeyMapping, RowBandsAndColumnPositions) {
    auto six = Visualizer::BuildKeyMapping(6, 21);
    EXPECT_EQ(six.rowBand, (std::vector<int>{7, 17, 27, 37, 47, 57}));
    ASSERT_EQ(six.columnPosition.size(), 21u);
    for (int j = 0; j < 21; ++j) EXPECT_EQ(six.columnPosition[static_cast<size_t>(j)], 12 * j);
    EXPECT_EQ(six.columnPosition.back(), 240);

    // Every band and position stays inside the image, whatever the layout.
    for (int rows : {1, 5, 8, 63, 64, 100}) {
        // Counts at the image size (64, 256) and past it (100, 300) check that the tables are held
        // inside the image rather than overrunning it.
        for (int columns : {1, 17, 32, 255, 256, 300}) {
            auto m = Visualizer::BuildKeyMapping(rows, columns);
            for (int band : m.rowBand) EXPECT_TRUE(band >= 0 && band < Visualizer::kImageHeight) << rows;
            for (int pos : m.columnPosition) EXPECT_TRUE(pos >= 0 && pos < Visualizer::kImageWidth) << columns;
        }
    }
}

TEST(VisualizerKeyMapping, EmptyLayoutGivesNoTables) {
    // Zero or negative rows or columns on either side give both tables empty, not just the one
    // whose count is bad.
    for (auto [rows, columns] : {std::pair{0, 21}, {6, 0}, {0, 0}, {-3, 5}}) {
        auto m = Visualizer::BuildKeyMapping(rows, columns);
        EXPECT_TRUE(m.rowBand.empty() && m.columnPosition.empty()) << rows << "x" << columns;
    }
}

// Expected colours of the four corner pixels of one scheme's table.
struct Corners {
    int scheme;
    uint32_t topLeft, topRight, bottomLeft, bottomRight;
};

TEST(VisualizerColours, SchemeCorners) {
    // f is 254 and q is 63 (see Full), the full and quarter channel values at brightness 100.
    const int f = Full(255), q = Full(64);
    const uint32_t black = 0, white = Ref(f, f, f), red = Ref(f, 0, 0), green = Ref(0, f, 0), blue = Ref(0, 0, f),
                   cyan = Ref(0, f, f), magenta = Ref(f, 0, f), yellow = Ref(f, f, 0);
    // Schemes 0 to 8 are single colours filling the whole table; 21 and -1 lie outside the listed
    // schemes and come out all black.
    const Corners cases[] = {
        {0, black, black, black, black},
        {1, white, white, white, white},
        {2, red, red, red, red},
        {3, Ref(f, q, 0), Ref(f, q, 0), Ref(f, q, 0), Ref(f, q, 0)},
        {4, yellow, yellow, yellow, yellow},
        {5, green, green, green, green},
        {6, cyan, cyan, cyan, cyan},
        {7, blue, blue, blue, blue},
        {8, Ref(q, 0, f), Ref(q, 0, f), Ref(q, 0, f), Ref(q, 0, f)},
        // Gradients: the top row runs the stops along the columns, the rows
        // run them downwards, so the bottom row is the last stop.
        {9, green, red, red, red},
        {10, green, red, red, red},
        {11, blue, white, white, white},
        {12, red, blue, blue, blue},
        {13, red, magenta, magenta, magenta},
        {14, magenta, red, red, red},
        {19, red, red, red, red},  // hue 0
        {21, black, black, black, black},
        {-1, black, black, black, black},
    };
    Visualizer::Image table;
    // Each scheme is built at brightness 100 with hue angle 0 into the same table, so the corner
    // checks see only that scheme's output.
    for (const auto& c : cases) {
        Visualizer::BuildColourTable(c.scheme, 100, 0.0f, table);
        EXPECT_EQ(At(table, 0, 0), c.topLeft) << "scheme " << c.scheme;
        EXPECT_EQ(At(table, 255, 0), c.topRight) << "scheme " << c.scheme;
        EXPECT_EQ(At(table, 0, 63), c.bottomLeft) << "scheme " << c.scheme;
        EXPECT_EQ(At(table, 255, 63), c.bottomRight) << "scheme " << c.scheme;
    }
}

TEST(VisualizerColours, GradientMidpoints) {
    Visualizer::Image table;
    // A tolerance of 6 per channel allows for where the interpolation between stops lands on a
    // given pixel.
    auto near = [](uint32_t c, int r, int g, int b) {
        return std::abs(R(c) - r) <= 6 && std::abs(G(c) - g) <= 6 && std::abs(B(c) - b) <= 6;
    };
    const int f = Full(255);
    Visualizer::BuildColourTable(9, 100, 0.0f, table);  // green -> yellow -> red
    EXPECT_TRUE(near(At(table, 100, 31), f, f, 0)) << std::hex << At(table, 100, 31);
    EXPECT_TRUE(near(At(table, 127, 0), f, f, 0)) << std::hex << At(table, 127, 0);
    Visualizer::BuildColourTable(11, 100, 0.0f, table);  // blue -> cyan -> white
    EXPECT_TRUE(near(At(table, 0, 32), 0, f, f)) << std::hex << At(table, 0, 32);
    Visualizer::BuildColourTable(13, 100, 0.0f, table);  // red, yellow, green, cyan, blue, magenta
    EXPECT_TRUE(near(At(table, 51, 0), f, f, 0)) << std::hex << At(table, 51, 0);
    EXPECT_TRUE(near(At(table, 10, 38), 0, f, f)) << std::hex << At(table, 10, 38);  // row 37.8 = cyan
}

TEST(VisualizerColours, RainbowAndHueSchemes) {
    Visualizer::Image table;
    // Three hue angles check that scheme 15 shifts the columns by the angle; 300 makes x x 1.41 -
    // hue negative for low columns, so the wrap back into [0, 360) is exercised.
    for (float hue : {0.0f, 90.0f, 300.0f}) {
        Visualizer::BuildColourTable(15, 100, hue, table);
        for (int x : {0, 1, 128, 255}) {
            // Column x maps to about x x 360 / 255 degrees minus the hue, so at hue 0 column 128
            // sits near 180.7 degrees; the three channels are sines a third of a turn (2.09
            // radians) apart, lifted to 0..254, and the summed channel error may be at most 3.
            double d = std::fmod(x * 1.4117647 - static_cast<double>(hue), 360.0);
            if (d < 0) d += 360;
            double angle = d / 360 * 2 * 3.14;
            uint32_t expect = Ref(Full((std::sin(angle + 2.0933335) + 1) * 127), Full((std::sin(angle) + 1) * 127),
                                  Full((std::sin(angle - 2.0933335) + 1) * 127));
            uint32_t got = At(table, x, 40);
            EXPECT_LE(std::abs(R(got) - R(expect)) + std::abs(G(got) - G(expect)) + std::abs(B(got) - B(expect)), 3)
                << "hue " << hue << " column " << x;
            EXPECT_EQ(At(table, x, 0), got);  // the same down every column
        }
        Visualizer::Image one;
        // Scheme 20 fills the whole table, including (200, 60), with the colour of scheme 15's
        // column 1.
        Visualizer::BuildColourTable(20, 100, hue, one);
        EXPECT_EQ(At(one, 0, 0), At(table, 1, 0));
        EXPECT_EQ(At(one, 200, 60), At(table, 1, 0));
    }
    const int f = Full(255);
    Visualizer::BuildColourTable(16, 100, 0.0f, table);
    EXPECT_EQ(At(table, 0, 10), Ref(f, 0, 0));
    Visualizer::BuildColourTable(16, 100, 120.0f, table);  // shifted by the hue angle
    EXPECT_EQ(At(table, 0, 10), Ref(0, f, 0));
    // Scheme 17 is checked at row 32 on either edge: pure red on the right and cyan on the left.
    Visualizer::BuildColourTable(17, 100, 0.0f, table);  // around (128, 32)
    EXPECT_EQ(At(table, 255, 32), Ref(f, 0, 0));
    EXPECT_EQ(At(table, 0, 32), Ref(0, f, f));
    Visualizer::BuildColourTable(18, 100, 0.0f, table);  // around (128, 64): the top is violet-blue
    EXPECT_GT(B(At(table, 128, 0)), 200);
    // At hue 240 scheme 19 gives pure blue, as it gives red at hue 0 in SchemeCorners.
    Visualizer::BuildColourTable(19, 100, 240.0f, table);
    EXPECT_EQ(At(table, 77, 7), Ref(0, 0, f));
}

TEST(VisualizerColours, BrightnessScalesEveryChannel) {
    Visualizer::Image table;
    Visualizer::BuildColourTable(1, 50, 0.0f, table);
    EXPECT_EQ(At(table, 9, 9), Ref(127, 127, 127));  // 255 x 50 x 2.55 / 256
    Visualizer::BuildColourTable(1, 0, 0.0f, table);
    EXPECT_EQ(At(table, 9, 9), 0u);
    Visualizer::BuildColourTable(1, 900, 0.0f, table);  // a hostile value is held at 100
    EXPECT_EQ(At(table, 9, 9), Ref(254, 254, 254));
}

TEST(VisualizerSpectrum, SineLightsItsOwnColumns) {
    // Bins from 2 to 63 move the sine across the low and high ends of the spectrum; each gets a
    // fresh Rig so no decay from an earlier bin carries over.
    for (int k : {2, 5, 10, 20, 33, 50, 63}) {
        Rig rig;
        Visualizer::Params p = rig.visualizer.GetParams();
        p.smoothingWidth = 0;  // the default running mean spreads a bin over its neighbours
        rig.visualizer.SetParams(p);
        // Loud enough to show after the low-frequency weighting, not so loud
        // that the neighbours also reach the top.
        double weight = 2.0 * k / 256 * 0.5 + 0.04;
        // The amplitude shrinks as the weight rises: for k = 10 the weight is 0.0790625 and the
        // amplitude 0.9 / (202.5 x 0.0790625), about 0.056, while for k = 2 it is about 0.093; the
        // cap of 0.9 keeps samples within full scale.
        double amplitude = std::min(0.9, 0.9 / (2 * 270 * 0.375 * weight));
        // 1024 stereo frames of an exactly bin-centred sine, all taken by one Frame call.
        rig.audio->Push(StereoSine(k * double(kRate) / Visualizer::kFftSize, amplitude, 1024));
        rig.visualizer.Frame();
        auto s = rig.visualizer.SmoothedSpectrum();
        // Each FFT bin spans four spectrum columns, so bin k is read at column 4k; with smoothing
        // off, columns 4k to 4k+3 must equal this peak and every other column stay below it.
        float peak = s[static_cast<size_t>(4 * k)];
        EXPECT_GT(peak, 0.2f) << "bin " << k;
        for (int i = 0; i < Visualizer::kBins; ++i) {
            if (i / 4 == k)
                EXPECT_FLOAT_EQ(s[static_cast<size_t>(i)], peak) << "bin " << k << " column " << i;
            else
                EXPECT_LT(s[static_cast<size_t>(i)], peak) << "bin " << k << " column " << i;
        }
    }
}

TEST(VisualizerSpectrum, DefaultSmoothingKeepsThePeakAroundTheBin) {
    Rig rig;
    const int k = 20;
    rig.audio->Push(StereoSine(k * double(kRate) / Visualizer::kFftSize, 0.05, 1024));
    rig.visualizer.Frame();
    auto s = rig.visualizer.SmoothedSpectrum();
    // For k = 20 the peak may lie in columns 72 to 91, a window slightly wider above the bin than
    // below it; both end columns must stay zero.
    auto top = std::max_element(s.begin(), s.end()) - s.begin();
    EXPECT_GE(top, 4 * k - 8);
    EXPECT_LE(top, 4 * k + 11);
    EXPECT_EQ(s[0], 0.0f);
    EXPECT_EQ(s[255], 0.0f);
}

TEST(VisualizerSpectrum, DecaysWhenTheSoundStops) {
    Rig rig;
    rig.audio->Push(StereoSine(10 * double(kRate) / Visualizer::kFftSize, 0.1, 1024));
    rig.visualizer.Frame();
    float loud = rig.visualizer.SmoothedSpectrum()[40];
    ASSERT_GT(loud, 0.0f);
    // 2 x 1024 zeros are 1024 stereo frames, enough silence to fill the history the spectrum is
    // computed from.
    rig.audio->Push(std::vector<float>(2 * 1024, 0.0f));  // the history fills with silence
    for (int i = 0; i < 3; ++i) rig.visualizer.Frame();
    // 80 % left per frame (the running mean moves a little of it around).
    EXPECT_LT(rig.visualizer.SmoothedSpectrum()[40], loud * 0.8f * 0.8f * 0.8f * 1.05f);
    // 0.8 cubed with 5 % slack is about 0.538 of the loud level; the value must still be above
    // zero, a decay and not a reset.
    EXPECT_GT(rig.visualizer.SmoothedSpectrum()[40], 0.0f);
}

TEST(VisualizerSpectrum, SmoothingModes) {
    Visualizer::Spectrum s{};
    s[0] = 4;
    s[5] = 8;
    Visualizer::Spectrum blocks = s;
    // Mode 0 averages fixed blocks of the width: columns 0 to 3 share 4 / 4 = 1, columns 4 to 7
    // share 8 / 4 = 2, and column 8 starts an empty block.
    Visualizer::SmoothSpectrum(0, 4, blocks);
    EXPECT_FLOAT_EQ(blocks[0], 1.0f);
    EXPECT_FLOAT_EQ(blocks[3], 1.0f);
    EXPECT_FLOAT_EQ(blocks[4], 2.0f);
    EXPECT_FLOAT_EQ(blocks[8], 0.0f);
    Visualizer::Spectrum running = s;
    // Mode 1 with width 1 is a mean over one neighbour on each side, clipped at the ends.
    Visualizer::SmoothSpectrum(1, 1, running);
    EXPECT_FLOAT_EQ(running[0], 2.0f);      // fewer entries at the start: (4 + 0) / 2
    EXPECT_FLOAT_EQ(running[1], 4.0f / 3);  // the unsmoothed neighbours, not the new value
    // Column 4 averages columns 3, 4 and 5: (0 + 0 + 8) / 3.
    EXPECT_FLOAT_EQ(running[4], 8.0f / 3);
    EXPECT_FLOAT_EQ(running[255], 0.0f);
    Visualizer::Spectrum none = s;
    // Width 0 leaves the spectrum untouched.
    Visualizer::SmoothSpectrum(1, 0, none);
    EXPECT_EQ(none, s);
}

TEST(VisualizerImage, BarsOverBackground) {
    Rig rig;
    Visualizer::Params p = rig.visualizer.GetParams();
    p.barScheme = 2;   // red bars
    p.backScheme = 7;  // blue background
    p.smoothingWidth = 0;
    rig.visualizer.SetParams(p);
    const int k = 30;
    rig.audio->Push(StereoSine(k * double(kRate) / Visualizer::kFftSize, 0.05, 1024));
    rig.visualizer.Frame();
    // With smoothing off, column 4k holds bin k's level, and column 4k+1 checked below is in the
    // same bar.
    float level = rig.visualizer.SmoothedSpectrum()[4 * k];
    Visualizer::Image image;
    rig.visualizer.CopyFrontImage(image);
    const int f = Full(255);
    for (int y = 0; y < 64; ++y) {
        // Row y is lit when its height (64 - y) / 64 is under the level, so the bottom row 63
        // lights once the level passes 1/64, while row 0 would need a level above 1.
        bool lit = (64.0f - static_cast<float>(y)) / 64.0f < level;
        EXPECT_EQ(At(image, 4 * k + 1, y), lit ? Ref(f, 0, 0) : Ref(0, 0, f)) << "row " << y;
    }
    EXPECT_EQ(At(image, 0, 63), Ref(0, 0, f));
    // FrontPixel takes row first and column second, the reverse of At.
    EXPECT_EQ(rig.visualizer.FrontPixel(63, 4 * k), At(image, 4 * k, 63));
}

TEST(VisualizerSilence, FadesAfterQuietFramesAndComesBack) {
    Rig rig;
    Visualizer::Params p = rig.visualizer.GetParams();
    p.backScheme = 1;  // white background shows the fade
    rig.visualizer.SetParams(p);
    const uint32_t white = Ref(Full(255), Full(255), Full(255));
    // With no sound pushed, 120 frames still leave the fade at zero and the white background
    // intact.
    for (int i = 0; i < 120; ++i) rig.visualizer.Frame();
    EXPECT_EQ(rig.visualizer.FadeFactor(), 0.0f);
    EXPECT_EQ(rig.visualizer.FrontPixel(10, 10), white);
    rig.visualizer.Frame();
    // The fade starts on frame 121 and grows by 1/240 each frame.
    EXPECT_FLOAT_EQ(rig.visualizer.FadeFactor(), 1.0f / 240);
    EXPECT_LT(R(rig.visualizer.FrontPixel(10, 10)), R(white));
    // 239 more frames reach a fade of 1, a black image.
    for (int i = 0; i < 239; ++i) rig.visualizer.Frame();
    EXPECT_FLOAT_EQ(rig.visualizer.FadeFactor(), 1.0f);
    EXPECT_EQ(rig.visualizer.FrontPixel(10, 10), 0u);
    for (int i = 0; i < 50; ++i) rig.visualizer.Frame();  // held faded, not ended
    EXPECT_EQ(rig.visualizer.FrontPixel(10, 10), 0u);
    // 120 + 1 + 239 + 50 = 410: the frame count keeps rising while faded.
    EXPECT_EQ(rig.visualizer.FrameCount(), 410u);

    rig.audio->Push(StereoSine(10 * double(kRate) / Visualizer::kFftSize, 0.1, 1024));
    // One frame with sound resets the fade to 0 at once rather than fading back in.
    rig.visualizer.Frame();
    EXPECT_EQ(rig.visualizer.FadeFactor(), 0.0f);
    EXPECT_EQ(rig.visualizer.FrontPixel(10, 250), white);
}

TEST(VisualizerThread, KeepsRunningThroughSilence) {
    Rig rig;
    Visualizer::Params p = rig.visualizer.GetParams();
    // Two quiet frames are enough to start the fade, so the thread reaches full fade quickly.
    p.silenceFrames = 2;
    p.backScheme = 1;
    p.barScheme = 2;
    rig.visualizer.SetParams(p);
    rig.visualizer.SetActive(true);
    rig.visualizer.Start();
    auto waitFor = [&](auto condition) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return condition();
    };
    ASSERT_TRUE(waitFor([&] { return rig.visualizer.FadeFactor() >= 1.0f; }));
    uint64_t frames = rig.visualizer.FrameCount();
    // More frames after the full fade show the thread is still drawing in silence.
    ASSERT_TRUE(waitFor([&] { return rig.visualizer.FrameCount() > frames + 3; }));
    // Sound again: bars and background come back.
    std::thread feeder([&] {
        for (int i = 0; i < 40; ++i) {
            // 720 frames at 48000 Hz last 15 ms, the same as the pause, so the feed runs about in
            // real time and the phase runs on across chunks.
            rig.audio->Push(StereoSine(10 * double(kRate) / Visualizer::kFftSize, 0.1, 720, i * 720));
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
    });
    bool back = waitFor([&] {
        // Row 63, column 40 is the bottom of bin 10's bar, red with bar scheme 2 once the fade is
        // back at 0.
        return rig.visualizer.FadeFactor() == 0.0f && rig.visualizer.FrontPixel(63, 40) == Ref(Full(255), 0, 0);
    });
    feeder.join();
    EXPECT_TRUE(back);
    rig.visualizer.Stop();
}

// The reader must never see two frames mixed: every frame here is one
// background colour that changes from frame to frame.
TEST(VisualizerThread, ReaderNeverSeesAHalfFrame) {
    // Scheme 19 draws the whole frame in one colour, so any pixel differing from image[0] comes
    // from another frame.
    Rig rig;
    Visualizer::Params p = rig.visualizer.GetParams();
    p.backScheme = 19;  // one colour from the hue angle
    p.hueSpeed = 9100;  // 91 degrees a frame
    // A million quiet frames keeps the fade from starting within the 600 ms, so only the hue
    // changes between frames.
    p.silenceFrames = 1'000'000;
    rig.visualizer.SetParams(p);
    rig.visualizer.SetActive(true);
    rig.visualizer.Start();
    Visualizer::Image image;
    int torn = 0;
    std::set<uint32_t> seen;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
    while (std::chrono::steady_clock::now() < deadline) {
        rig.visualizer.CopyFrontImage(image);
        seen.insert(image[0]);
        if (std::any_of(image.begin(), image.end(), [&](uint32_t c) { return c != image[0]; })) ++torn;
    }
    rig.visualizer.Stop();
    EXPECT_EQ(torn, 0);
    // At least three distinct colours show frames were handed over while the reader was copying.
    EXPECT_GE(seen.size(), 3u);
}

TEST(VisualizerDevice, FollowsTheDefaultOutputAndSurvivesItsLoss) {
    Rig rig;
    EXPECT_EQ(rig.audio->Opens(), 1);  // Init opens the default output's monitor
    // Init asks for float samples, two channels at 48000 Hz, the format the sines here are
    // generated in.
    EXPECT_EQ(rig.audio->format.sample, AudioLoopback::Sample::kF32);
    EXPECT_EQ(rig.audio->format.channels, 2u);
    EXPECT_EQ(rig.audio->format.rate, 48000u);
    // The fake offers one device, named as the default loopback.
    ASSERT_EQ(rig.visualizer.DeviceNames().size(), 1u);
    EXPECT_EQ(rig.visualizer.DeviceNames()[0], CString(u"Default Loopback Device"));

    Visualizer::Params p = rig.visualizer.GetParams();
    p.deviceIndex = 5;  // out of range: the default device is used
    rig.visualizer.SetParams(p);
    EXPECT_TRUE(rig.visualizer.OpenDevice());
    // OpenDevice writes the fallback index 0 back into the params.
    EXPECT_EQ(rig.visualizer.GetParams().deviceIndex, 0);

    // SetMusicLayer sets bar scheme, gain, background scheme and background brightness in that
    // order, and leaves the other params as they were.
    rig.visualizer.SetMusicLayer(17, 300, 4, 60);
    p = rig.visualizer.GetParams();
    EXPECT_EQ(p.barScheme, 17);
    EXPECT_EQ(p.gain, 300);
    EXPECT_EQ(p.backScheme, 4);
    EXPECT_EQ(p.backBrightness, 60);
    EXPECT_EQ(p.decayPercent, 80);  // the rest stays

    rig.audio->Fail();  // the device disappears
    // A frame after the failure closes the stream.
    rig.visualizer.Frame();
    EXPECT_FALSE(rig.audio->open);
    int opens = rig.audio->Opens();
    rig.audio->FireDefaultChanged();
    rig.visualizer.Frame();
    // After the default-change event the next frame opens again, exactly one open more.
    EXPECT_EQ(rig.audio->Opens(), opens + 1);
    rig.audio->Push(StereoSine(10 * double(kRate) / Visualizer::kFftSize, 0.1, 1024));
    rig.visualizer.Frame();
    EXPECT_GT(rig.visualizer.SmoothedSpectrum()[40], 0.0f);
}

// No recording: the dim idle image, no frames until the next try, and a new
// default output wakes the thread and is opened at once.
TEST(VisualizerDevice, IdlesWithoutARecordingUntilANewDefaultOutput) {
    auto audio = std::make_shared<FakeAudioLoopback::State>();
    // Every open fails with this status until FailOpens(false).
    audio->FailOpens(true, {CaptureState::kFailed, "No such entity"});
    Visualizer visualizer(std::make_unique<FakeAudioLoopback>(audio));
    // Both pauses at a minute keep any timed retry out of the test's span, so opens come only from
    // explicit events.
    visualizer.SetReopenPauses(std::chrono::minutes(1), std::chrono::minutes(1));
    visualizer.Init();
    EXPECT_TRUE(visualizer.IsIdle());
    EXPECT_EQ(visualizer.Status(), (CaptureStatus{CaptureState::kFailed, "No such entity"}));
    EXPECT_NE(CaptureStatusLog::Describe(visualizer.Status()).find("No such entity"), std::string::npos);

    audio->Push(StereoSine(10 * double(kRate) / Visualizer::kFftSize, 0.1, 1024));
    visualizer.Frame();
    Visualizer::Image idle;
    // The idle image is the rainbow scheme at the idle brightness with hue 0; the pushed sound
    // must not change it, and no reopen happens (one open, from Init).
    Visualizer::BuildColourTable(Visualizer::kRainbowScheme, Visualizer::kIdleBrightnessPercent, 0.0f, idle);
    Visualizer::Image shown;
    visualizer.CopyFrontImage(shown);
    EXPECT_TRUE(shown == idle);
    EXPECT_EQ(audio->Opens(), 1);

    visualizer.SetActive(true);
    visualizer.Start();
    audio->FailOpens(false);
    // With opens allowed again, the default-change event wakes the running thread, which opens at
    // once instead of waiting the minute; Opens reaches 2.
    audio->FireDefaultChanged();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (visualizer.IsIdle() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(visualizer.IsIdle());
    EXPECT_EQ(visualizer.Status().state, CaptureState::kRecording);
    visualizer.Stop();
    EXPECT_EQ(audio->Opens(), 2);
}

// Closed, nothing records, not even for a frame drawn meanwhile or a new
// default output; made active again, the next frame opens at once, whatever
// back-off earlier failures left.
TEST(VisualizerDevice, ClosedUntilActiveAgain) {
    Rig rig;
    rig.visualizer.SetReopenPauses(std::chrono::minutes(1), std::chrono::minutes(1));
    rig.audio->Fail();
    rig.visualizer.Frame();  // the stream ended: the next try is a minute away
    rig.visualizer.CloseDevice();
    EXPECT_FALSE(rig.audio->open);
    EXPECT_TRUE(rig.visualizer.IsIdle());
    const int opens = rig.audio->Opens();
    rig.audio->FireDefaultChanged();
    // Closed, neither the event nor a frame opens the device.
    rig.visualizer.Frame();
    EXPECT_EQ(rig.audio->Opens(), opens);
    rig.visualizer.SetActive(true);
    rig.audio->Push(StereoSine(10 * double(kRate) / Visualizer::kFftSize, 0.1, 1024));
    // Made active, this frame opens despite the minute-long pause left by the failure.
    rig.visualizer.Frame();
    EXPECT_EQ(rig.audio->Opens(), opens + 1);
    EXPECT_TRUE(rig.audio->open);
    EXPECT_FALSE(rig.visualizer.IsIdle());
}

// Sound after quiet input is told once, as its packet arrives (before any
// frame takes it); quiet packets, NaN and sound that goes on tell nothing,
// and a removed callback is not called.
TEST(VisualizerSoundStarts, ToldOnceWhenSoundComesAfterQuiet) {
    Rig rig;
    std::atomic<int> told{0};
    rig.visualizer.SetSoundStarts([&] { ++told; });
    const auto tone = StereoSine(440, 0.5, 240);
    rig.audio->Push(StereoSine(440, 0.005, 240));  // below the start level
    // NaN and zero samples do not count as sound.
    rig.audio->Push(std::vector<float>{NAN, NAN, 0.0f, 0.0f});
    EXPECT_EQ(told, 0);
    rig.audio->Push(tone);
    // Told inside Push itself, before any Frame has taken the packet.
    EXPECT_EQ(told, 1);
    // A second tone with no frame between finds the input still not quiet, so nothing new is told.
    rig.audio->Push(tone);
    rig.visualizer.Frame();  // takes the tone: the input is not quiet
    rig.audio->Push(tone);
    EXPECT_EQ(told, 1);
    rig.visualizer.Frame();
    rig.visualizer.Frame();  // nothing new: quiet again
    // 240 stereo frames of zeros keep the input quiet without telling.
    rig.audio->Push(std::vector<float>(480, 0.0f));
    EXPECT_EQ(told, 1);
    rig.audio->Push(tone);
    EXPECT_EQ(told, 2);
    rig.visualizer.Frame();
    rig.visualizer.Frame();
    rig.visualizer.SetSoundStarts(nullptr);
    // After the callback is removed, sound after quiet calls nothing.
    rig.audio->Push(tone);
    EXPECT_EQ(told, 2);
}

TEST(VisualizerDevice, HostileSamplesGiveAFiniteSpectrum) {
    Rig rig;
    std::vector<float> bad = {NAN, INFINITY, -INFINITY, 1e30f, -1e30f, 0.5f, 0.0f};
    // Ten pushes of every hostile value, mixed with ordinary samples.
    for (int i = 0; i < 10; ++i) rig.audio->Push(bad);
    rig.audio->Push(std::vector<uint8_t>{1, 2, 3});  // not even one sample
    rig.visualizer.Frame();
    // Every column must come out finite and within [0, 1].
    for (float v : rig.visualizer.SmoothedSpectrum()) EXPECT_TRUE(std::isfinite(v) && v >= 0.0f && v <= 1.0f);
}

}  // namespace
