/*
 * Outputs.h — what the command writes for each picture besides the plain
 * molfile: SD file records with the picture's name, status and error as
 * data fields, and canonical SMILES lines.
 *
 * SMILES are RDKit's canonical SMILES of the molfile written with labels
 * expanded (`--labels expand`), so that they are the ones a pipeline gets
 * from RDKit for that molfile.  RDKit is a part of the command only
 * (librdkit-dev); a command built without it refuses --format smiles.
 */
#ifndef ZELKA_CLI_OUTPUTS_H
#define ZELKA_CLI_OUTPUTS_H

#include <string>

namespace zelka_cli
{
   enum class OutputFormat
   {
      Mol,
      Sdf,
      Smiles
   };

   // "mol", "sdf" or "smiles"; false for anything else.
   bool parseOutputFormat(const std::string& name, OutputFormat& out);
   // ".mol", ".sdf" or ".smi": the per-picture file's extension under -O.
   const char* outputExtension(OutputFormat format);
   // Whether this command converts molfiles to SMILES.
   bool smilesAvailable();

   // One picture's result as the outputs show it.
   struct PictureOutcome
   {
      std::string name;     // the output name, without extension
      bool ok = false;
      std::string error;    // why it failed, when !ok
      std::string molfile;  // in the session's label mode; empty when !ok
      std::string smiles;   // filled for --format smiles
      // The library's confidence in the reading (zelkaGetConfidence).
      bool hasConfidence = false;
      double confidence = 0;
      // With --all: the page (from 0) and the box of the structure, written
      // as the fields <page> and <box> ("x y width height").
      int page = -1;
      int box[4] = {0, 0, 0, 0};
   };

   // The molfile of the current session's last recognition into
   // `out.molfile`; false with the reason in `out.error`.
   bool fetchMolfile(PictureOutcome& out);
   // The confidence of the session's last recognition.
   void fillConfidence(PictureOutcome& out);

   // RDKit's canonical SMILES of `molfile`; false with RDKit's reason.
   bool smilesOfMolfile(const std::string& molfile, std::string& smiles, std::string& error);

   // The SD file record: the molfile (an empty molecule for a failed
   // picture), then the data fields <name>, <status> ("ok" or "failed"),
   // <error> (failed pictures only) and <confidence> (read ones), then
   // "$$$$"; a structure of a page (--all) adds <page> and <box>.
   std::string sdRecord(const PictureOutcome& p);
   // "SMILES<TAB>NAME\n"; a failed picture has an empty SMILES.
   std::string smilesLine(const PictureOutcome& p);

   // The outcome of the current session for the picture `name`: when it
   // was recognized, its molfile, its SMILES (with `smiles`; the session
   // then writes labels expanded) and confidence; a step that fails makes
   // it a failure with that step's reason.
   PictureOutcome sessionOutcome(const std::string& name, bool recognized, const std::string& error, bool smiles);
   // The SD record or SMILES line of the outcome.
   std::string outputText(OutputFormat format, const PictureOutcome& p);
   // Writes `text` to `path` ("-" or empty: standard output).
   bool writeText(const std::string& path, const std::string& text, std::string& error);
}

#endif
