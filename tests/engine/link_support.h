// A host of the glue: a burst of two frames and a block with every setting away from its default.
#pragma once

#include <algorithm>
#include <array>
#include <vector>

#include "tests/engine/burst_support.h"

namespace qf::test {

class Link : public testing::Test {
 protected:
  Link() {
    block.width = 640;
    block.height = 480;
    block.pitch = result.pitch[0];
    block.numberOfImages = block.numberOfMergeImages = 2;
    block.lumaNrCoeff = 0.5f;
    block.chromaNrCoeff = 2;
    block.chromaNrIteration = block.weakUvNrIteration = 1;
    block.objBlurDetectionLevel = 0.5f;
    std::ranges::copy(std::array{0.f, 90.f, 40.f}, block.lumaNrTable);
    std::ranges::copy(std::array{0, 9, 5}, block.chromaNrTable);
    block.gain = 110;
    block.gamma = 95;
    block.contrastStrength = 60;
    block.saturationLevel = 1100;
    block.sharpnessEnhanceLevel = 300;
    block.minimumSharpnessRatioPercent = 70;
    for (const Image& frame : burst.frames) {
      lumas.push_back(frame.plane[0]);
      chromas.push_back(frame.plane[1]);
    }
  }

  RavStatus processInOneCall(TestImage& output) {
    return LINK_ravlen_duskmere_processing(lumas.data(), chromas.data(), output.plane[0],
                                           output.plane[1], &block);
  }
  RavStatus processInOneCall() { return processInOneCall(result); }

  /// Call by call, on a started instance.
  RavStatus addFramesAndGetResult(Quietframe5Handle& handle) {
    for (int i = 0; i < 2; ++i) {
      const RavStatus status = LINK_ravlen_duskmere_addImage(&handle, lumas[i], chromas[i], &block);
      if (status != RAV_OK) return status;
    }
    return LINK_ravlen_duskmere_getResult(&handle);
  }

  const Burst burst{640, 480, kYuv8, 2};
  TestImage result{640, 480, kYuv8};
  LinkParameters block{};
  std::vector<void*> lumas, chromas;
};

}  // namespace qf::test
