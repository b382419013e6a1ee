/*
 * Report.h — the command's per-picture report, one JSON object per line.
 *
 * Keys, which later versions may add to but never rename: "name" (the
 * picture's file name), "status" ("ok" or "failed"), "error" (the library's
 * text, or null), "confidence" (0..1, the estimated probability that the
 * structure is exactly right; 0 when it failed), "variant" (the reading
 * kept, or null when it failed), "wall_s" and "cpu_s" (the picture's
 * seconds, wall clock and the worker thread's processor time), and
 * "smiles" (with --format smiles only: RDKit's canonical SMILES of the
 * reading, null when it failed).
 */
#ifndef ZELKA_CLI_REPORT_H
#define ZELKA_CLI_REPORT_H

#include <cstdio>
#include <string>

namespace zelka_cli
{
   struct ReportRow
   {
      std::string name;
      bool ok = false;
      std::string error;
      double confidence = 0.0;
      std::string variant;
      // "smiles" is written when `withSmiles` (--format smiles): the
      // reading's SMILES, or null when it failed.
      bool withSmiles = false;
      std::string smiles;
      double wall = 0.0, cpu = 0.0;
   };

   // The text as a JSON string literal, quotes included.
   std::string jsonString(const std::string& text);

   // One report line, with its line feed.
   std::string reportLine(const ReportRow& row);
}

#endif
