/*
 * DebugSink.h — where the stages show their intermediate pictures.
 *
 * A recognition given a sink hands it the pictures a developer looks at to
 * see what a stage did (the cropped drawing, the symbols, the thinned lines,
 * the graph before and after repair); without one nothing is drawn.  The
 * names are short file names ("graph_mod.png"); the sink decides where they
 * go (io/DebugDirectory.h writes them into a folder).
 */
#ifndef ZELKA_IMAGE_DEBUG_SINK_H
#define ZELKA_IMAGE_DEBUG_SINK_H

namespace zelka
{
   class Image;

   class DebugSink
   {
   public:
      virtual ~DebugSink() {}
      virtual void picture(const char* name, const Image& image) = 0;
   };
}

#endif
