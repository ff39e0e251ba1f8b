// Scoped changes of the process environment that date and time tests need.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

// Sets TZ for one test and puts the one before back afterwards.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) previous_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (previous_) {
            setenv("TZ", previous_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> previous_;
};

// A fixture whose tests see date texts in the C locale, whatever the process had before.
class CLocaleTest : public testing::Test {
protected:
    void SetUp() override {
        previous_ = std::setlocale(LC_TIME, nullptr);
        ASSERT_NE(std::setlocale(LC_TIME, "C"), nullptr);
    }
    void TearDown() override { std::setlocale(LC_TIME, previous_.c_str()); }

private:
    std::string previous_;
};
