/*
 * Finds the rule for a pair of formats in a table and runs its row function over plane 0. The
 * lookup uses the formats of the destination and the first operand. The planes are then checked
 * against the area, and the rule's schedule decides whether the rows run on the calling thread or
 * in bands on the executor. Row functions get untyped pointers, so the formats in a rule must
 * match its function.
 */
#include "imageproc/sample_rules.h"

namespace qf {

const SampleRule* findRule(std::span<const SampleRule> rules, ImageFormat dst, ImageFormat src) {
  // The first match wins; a later rule for the same pair is never reached.
  for (const SampleRule& rule : rules) {
    if (rule.dstFormat == dst && rule.srcFormat == src) return &rule;
  }
  return nullptr;
}

Status applyRule(const ImageProc& proc, const SampleRule& rule, const Image& area,
                 const Operands& operands) {
  // Succeeds before any plane is checked.
  if (isEmpty(area)) return RAV_OK;
  const auto rowBytes = [&](ImageFormat format) {
    return layoutOf(format).planes[0].rowBytes(area.width);
  };
  RETURN_IF_FAILED(checkPlane(0, rowBytes(rule.dstFormat), area.height, operands.dst));
  // Both operands are measured by the one source format of the rule.
  RETURN_IF_FAILED(
      checkPlane(0, rowBytes(rule.srcFormat), area.height, operands.first, operands.second));

  const auto dst = planeOf<uint8_t>(operands.dst);
  const auto first = planeOf<const uint8_t>(operands.first);
  const auto second = planeOf<const uint8_t>(operands.second);
  const auto applyTo = [&](Rows rows) {
    for (const int y : rows) {
      rule.row(dst.row(y), first.row(y), second.row(y), area.width, operands.constant);
    }
  };
  if (rule.schedule == Schedule::kCallingThread) return statusOf(applyTo, Rows{0, area.height});
  const Bands bands = rule.schedule == Schedule::kEighthBands ? eighthBands(area.height)
                                                              : quadAlignedBands(proc, area.height);
  return forEachBand(proc.executor, bands, applyTo);
}

Status applyRules(const ImageProc& proc, std::span<const SampleRule> rules,
                  const Operands& operands) {
  const SampleRule* rule = findRule(rules, operands.dst.format, operands.first.format);
  return rule ? applyRule(proc, *rule, operands.dst, operands) : RAV_INVALID_ARGUMENT;
}

}  // namespace qf
