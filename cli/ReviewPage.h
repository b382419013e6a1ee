/*
 * ReviewPage.h — one HTML page to look through a batch: every picture with
 * what was read drawn over it, its status, error, SMILES and confidence,
 * worst first, with a filter for failed or doubtful readings and keys to go
 * from one to the next.
 *
 * The page needs no server and no network: it is plain HTML, CSS and a
 * little script of its own, with each picture (a copy or hard link of the
 * input) and its overlay (SVG of the marks only, drawn over the picture)
 * beside the molfiles under the output directory, loaded lazily.
 */
#ifndef ZELKA_CLI_REVIEW_PAGE_H
#define ZELKA_CLI_REVIEW_PAGE_H

#include <string>
#include <vector>

namespace zelka_cli
{
   struct ReviewEntry
   {
      std::string name;   // the output name, without extension
      std::string image;  // the input as given
      bool ok = false;
      std::string error;
      // Filled by the parts of the command that know them; the page shows
      // "none" while they stay empty.
      std::string smiles;
      bool hasConfidence = false;
      double confidence = 0;  // 0 .. 1, higher is surer

      int width = 0, height = 0;  // the picture's, when it is a PNG
      std::string picture;        // file name under the output directory
      std::string overlay;        // likewise; empty when nothing was read
      int atoms = 0, bonds = 0, unreadLabels = 0, freeEnds = 0, fragments = 0;

      // Worth a second look: failed, read as nothing or in several pieces,
      // with text left unread, or with a low confidence.
      bool doubtful() const;
   };

   // Confidence below this counts as doubtful.
   const double DOUBTFUL_CONFIDENCE = 0.5;

   // The page's order: failed first, then by confidence, lowest first
   // (without confidence, doubtful before the rest), then by name.
   bool reviewOrder(const ReviewEntry& a, const ReviewEntry& b);

   // Puts the picture and, when the session's last recognition succeeded
   // (e.ok), its overlay under `outDir`, and fills the entry's figures from
   // the session.  false with the reason when a file cannot be written; a
   // picture that cannot be read as PNG only leaves the entry without one.
   bool prepareReviewEntry(const std::string& outDir, ReviewEntry& e, std::string& error);

   // Writes the page to `file`, pointing at the files of `outDir` by
   // relative paths.
   bool writeReviewPage(const std::string& file, const std::string& outDir, std::vector<ReviewEntry> entries,
                        std::string& error);
}

#endif
