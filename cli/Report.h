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
 * reading, null when it failed).  With --all, "structures" lists every
 * structure found: its "page" (from 0), "box" ([x, y, width, height] in the
 * page's pixels), "confidence" and "smiles" (null when the command has no
 * RDKit or RDKit could not read it).
 */
#ifndef ZELKA_CLI_REPORT_H
#define ZELKA_CLI_REPORT_H

#include <cstdio>
#include <string>
#include <vector>

namespace zelka_cli
{
   struct StructureEntry
   {
      int page = 0;
      int x = 0, y = 0, width = 0, height = 0;
      double confidence = 0.0;
      bool hasSmiles = false;
      std::string smiles;
   };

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
      // "structures" is written when `withStructures` (--all).
      bool withStructures = false;
      std::vector<StructureEntry> structures;
   };

   // The text as a JSON string literal, quotes included.
   std::string jsonString(const std::string& text);

   // One report line, with its line feed.
   std::string reportLine(const ReportRow& row);
}

#endif
