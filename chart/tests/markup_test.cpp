#include "chart/markup.hpp"

#include <gtest/gtest.h>
