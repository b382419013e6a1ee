/*
 * SegmentStore.h — the one owner of a recognition's segments.
 *
 * The stages pass segments around in queues (SegmentDeque) that only point
 * at them: a segment moves from the components to the symbols or the
 * graphics, into a label, or out of every queue (a wedge stroke, a ring
 * circle), while the store keeps it until the store goes.  So no queue
 * frees a segment another still holds, and an exception anywhere frees each
 * segment exactly once.
 */
#ifndef ZELKA_SEGMENTATION_SEGMENT_STORE_H
#define ZELKA_SEGMENTATION_SEGMENT_STORE_H

#include <cstddef>
#include <memory>
#include <unordered_set>
#include <vector>

#include "segmentation/Segment.h"

namespace zelka
{
   class SegmentStore
   {
   public:
      SegmentStore() = default;
      SegmentStore(const SegmentStore&) = delete;
      SegmentStore& operator=(const SegmentStore&) = delete;
      SegmentStore(SegmentStore&&) = default;
      SegmentStore& operator=(SegmentStore&&) = default;

      // Takes the segment and returns it.
      Segment* add(std::unique_ptr<Segment> segment);
      // Takes every segment of `found` (left empty) and appends each to
      // `view` in order.  Should `view` fail to grow, the store holds them
      // all the same.
      void addAll(std::vector<std::unique_ptr<Segment> >& found, SegmentDeque& view);

      // Takes every segment of `other` (left empty): the pictures stay
      // where they are, so pointers to them stay valid.
      void absorb(SegmentStore& other);
      // Frees every segment but those of `keep`.
      void keepOnly(const std::unordered_set<const Segment*>& keep);
      // Frees every segment.
      void clear() { _segments.clear(); }

      std::size_t size() const { return _segments.size(); }

   private:
      std::vector<std::unique_ptr<Segment> > _segments;
   };
}

#endif
