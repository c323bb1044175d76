#include <gtest/gtest.h>

#include "image/d88_image.h"

TEST(D88Image, StartsClosed) {
  tunerip::D88Image image;
  EXPECT_EQ(image.disk_count(), 0);
  EXPECT_EQ(image.selected_disk(), -1);
  EXPECT_FALSE(image.select_disk(0));
}
