// Drops files on an X window the way a file manager does, over XDND from a process of its own,
// at a point of the screen; succeeds once the target reported the drop finished.
//   usage: x_drop WINDOW X Y FILE...   (WINDOW as xwininfo prints it, e.g. 0x1a00007)
#include "XdndSource.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv)
{
    using veskmurl::browser::testing::XdndSource;
    if (argc < 5)
    {
        std::fprintf(stderr, "usage: x_drop WINDOW X Y FILE...\n");
        return 2;
    }
    const auto window = std::strtoul(argv[1], nullptr, 0);
    juce::StringArray files;
    for (int i = 4; i < argc; ++i)
        files.add(juce::String::fromUTF8(argv[i]));
    XdndSource source;
    if (!source.isOpen() || window == 0)
    {
        std::fprintf(stderr, "x_drop: no display or no window\n");
        return 1;
    }
    source.start(window, files, std::atoi(argv[2]), std::atoi(argv[3]));
    auto step = XdndSource::Step::entering;
    for (int i = 0; i < 1000; ++i) // at most 10 s
    {
        step = source.poll();
        if (step == XdndSource::Step::finished || step == XdndSource::Step::refused)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (step != XdndSource::Step::finished)
        std::fprintf(stderr, "x_drop: the drop was %s\n", step == XdndSource::Step::refused ? "refused" : "not finished");
    return step == XdndSource::Step::finished ? 0 : 1;
}
