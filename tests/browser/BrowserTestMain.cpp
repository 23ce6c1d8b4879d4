// Runs the browser-layer tests with JUCE's message loop on the main thread, as in an editor;
// tests run the loop themselves while they wait.
#include "JuceTestRuntime.h"

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    // Listing the tests (done at build time, maybe without a display) needs no GUI.
    if (GTEST_FLAG_GET (list_tests))
        return RUN_ALL_TESTS();
    veskmurl::browser::testing::JuceTestRuntime runtime;
    return RUN_ALL_TESTS();
}
