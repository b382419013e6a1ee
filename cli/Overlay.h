/*
 * Overlay.h — what a recognition read, drawn over its picture.
 *
 * The overlay is taken from the current session's result through the public
 * C interface (zelkaGetResult*), in the picture's own pixels, and drawn as
 * SVG (the picture embedded as PNG, or left out for a page that shows the
 * picture beneath) or as an RGB PNG.  Bonds are coloured by order and
 * stereo, atoms are dots, labels show their box and the text read; what
 * the reading left unexplained (text attached to no atom, characters not
 * read, bond ends without a label) is marked in the warning colour.
 */
#ifndef ZELKA_CLI_OVERLAY_H
#define ZELKA_CLI_OVERLAY_H

#include <string>
#include <vector>

namespace zelka_cli
{
   struct Box
   {
      double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
   };

   struct Overlay
   {
      struct Atom
      {
         double x = 0, y = 0;
         int label = -1;
         int bonds = 0;
         // One bond and no label: a methyl's line end, or a break the
         // reading did not close.
         bool freeEnd() const { return bonds == 1 && label < 0; }
      };
      struct Bond
      {
         int begin = 0, end = 0, order = 1, stereo = 0;
      };
      struct Label
      {
         int x = 0, y = 0, width = 0, height = 0;
         int atom = -1;
         std::string text;
         // Attached to no atom, or holding a character not read.
         bool unread() const { return atom < 0 || text.find('?') != std::string::npos; }
      };

      int width = 0, height = 0;  // the picture's
      std::vector<Atom> atoms;
      std::vector<Bond> bonds;
      std::vector<Label> labels;
      Box drawing;
      // One box per connected piece of the molecule, around its atoms and
      // labels.
      std::vector<Box> structures;
      // The median bond length (pixels), which sizes the marks; 0 without
      // bonds.
      double bondLength = 0;

      int unreadLabels() const;
      int freeEnds() const;
      int fragments() const { return (int)structures.size(); }

      // The current session's last result over a picture of width x height
      // pixels; false with the library's error text when it cannot be read.
      static bool fromSession(int width, int height, Overlay& out, std::string& error);
   };

   // The SVG text of the overlay; `png` (the picture's PNG file, may be
   // empty) is embedded beneath the marks.
   std::string overlaySvg(const Overlay& overlay, const std::string& png);

   // The overlay drawn over the picture of `png` (any PNG libpng reads;
   // transparency over white) as an RGB PNG file at `path`.
   bool writeOverlayPng(const Overlay& overlay, const std::string& png, const std::string& path, std::string& error);

   // The current session's result over the picture file `picture`, written
   // to `path` as SVG (the picture embedded) or PNG after its extension
   // (.svg or .png, any case).  A picture in another format than PNG is
   // drawn as the session decoded it, in grey.
   bool writeOverlayFile(const std::string& path, const std::string& picture, std::string& error);
   // Whether `path` names a format writeOverlayFile writes.
   bool overlayFormatKnown(const std::string& path);

   // The current session's loaded picture as a (grey) PNG file's bytes,
   // through a scratch file at `scratch`.
   bool sessionPicturePng(const std::string& scratch, std::string& png, std::string& error);

   // Reads a whole file; false with the reason when it cannot.
   bool readFile(const std::string& path, std::string& out, std::string& error);
   bool writeFile(const std::string& path, const std::string& data, std::string& error);
   // The size a PNG file's header states; false when it is no PNG.
   bool pngSize(const std::string& png, int& width, int& height);
   std::string base64(const std::string& data);
   // Text for XML or HTML, in content or attributes: the five characters
   // that mean something there escaped.
   std::string xmlText(const std::string& s);

   // A 5 x 7 pixel font for the PNG overlay's label texts: rows top down,
   // bit 4 the leftmost column; a box for characters it lacks.
   const unsigned char* glyph5x7(char c);
}

#endif
