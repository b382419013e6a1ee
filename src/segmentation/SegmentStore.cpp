/*
 * SegmentStore.cpp — keeping and freeing a recognition's segments.
 */
#include "segmentation/SegmentStore.h"

#include <utility>

namespace zelka
{
   Segment* SegmentStore::add(std::unique_ptr<Segment> segment)
   {
      _segments.push_back(std::move(segment));
      return _segments.back().get();
   }

   void SegmentStore::addAll(std::vector<std::unique_ptr<Segment> >& found, SegmentDeque& view)
   {
      // Room first: once it is made, taking the segments cannot fail.
      _segments.reserve(_segments.size() + found.size());
      const std::size_t first = _segments.size();
      for (std::unique_ptr<Segment>& s : found)
         _segments.push_back(std::move(s));
      found.clear();
      for (std::size_t i = first; i < _segments.size(); i++)
         view.push_back(_segments[i].get());
   }

   void SegmentStore::keepOnly(const std::unordered_set<const Segment*>& keep)
   {
      std::vector<std::unique_ptr<Segment> > kept;
      kept.reserve(keep.size());
      for (std::unique_ptr<Segment>& s : _segments)
         if (keep.count(s.get()) != 0)
            kept.push_back(std::move(s));
      // What was not moved into `kept` goes with the old vector.
      _segments.swap(kept);
   }

   void SegmentStore::absorb(SegmentStore& other)
   {
      _segments.reserve(_segments.size() + other._segments.size());
      for (std::unique_ptr<Segment>& s : other._segments)
         _segments.push_back(std::move(s));
      other._segments.clear();
   }
}
