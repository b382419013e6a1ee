/*
 * Outputs.cpp — SD file records and SMILES lines of the command.
 */
#include "Outputs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "zelka.h"

#ifdef ZELKA_CLI_RDKIT
#include <GraphMol/FileParsers/FileParsers.h>
#include <GraphMol/RDKitBase.h>
#include <GraphMol/SmilesParse/SmilesWrite.h>
#include <RDGeneral/RDLog.h>
#endif

namespace zelka_cli
{
   namespace
   {
      // An empty V3000 molecule: the record of a picture that failed.
      const char* const EMPTY_MOLFILE =
         "\n  -ZELKA-\n\n"
         "  0  0  0     0  0            999 V3000\n"
         "M  V30 BEGIN CTAB\n"
         "M  V30 COUNTS 0 0 0 0 0\n"
         "M  V30 BEGIN ATOM\n"
         "M  V30 END ATOM\n"
         "M  V30 END CTAB\n"
         "M  END";

      // A data field's value is ended by an empty line, so it holds none:
      // line breaks of an error text become spaces.
      std::string oneLine(std::string text)
      {
         // A "\r\n" turns into two spaces, and spaces at the end are trimmed after the
         // replacement, so "bad file\r\n" comes out as "bad file". Line breaks inside the text
         // leave their spaces in place.
         for (char& c : text)
            if (c == '\n' || c == '\r')
               c = ' ';
         while (!text.empty() && text.back() == ' ')
            text.pop_back();
         return text;
      }

      // Appends one data item: the header line with the key, the value on one line, then the empty
      // line that ends it. The key goes in as it is, so it must hold no ">" or line break.
      void field(std::string& out, const char* key, const std::string& value)
      {
         out += ">  <";
         out += key;
         out += ">\n";
         out += oneLine(value);
         out += "\n\n";
      }
   }

   bool parseOutputFormat(const std::string& name, OutputFormat& out)
   {
      // The names are matched exactly, in lower case. For an unknown name `out` keeps the value it
      // had.
      if (name == "mol")
         out = OutputFormat::Mol;
      else if (name == "sdf")
         out = OutputFormat::Sdf;
      else if (name == "smiles")
         out = OutputFormat::Smiles;
      else
         return false;
      return true;
   }

   const char* outputExtension(OutputFormat format)
   {
      switch (format)
      {
      case OutputFormat::Sdf:
         return ".sdf";
      case OutputFormat::Smiles:
         return ".smi";
      default:
         return ".mol";
      }
   }

   bool smilesAvailable()
   {
#ifdef ZELKA_CLI_RDKIT
      return true;
#else
      return false;
#endif
   }

   bool fetchMolfile(PictureOutcome& out)
   {
      char* text = nullptr;
      int length = 0;
      // On success the library hands over a buffer that has to go back through zelkaFreeBuffer,
      // hence the copy into a string first.
      if (!zelkaSaveMolToBuffer(&text, &length))
      {
         out.error = zelkaGetLastError();
         return false;
      }
      // The last byte counted by `length` is left out of the molfile. A length of 1 or less gives
      // an empty string instead of wrapping to a huge size.
      out.molfile.assign(text, (size_t)(length > 0 ? length - 1 : 0));
      zelkaFreeBuffer(text);
      return true;
   }

   void fillConfidence(PictureOutcome& out)
   {
      double confidence = 0;
      // When the library reports no confidence, hasConfidence is false and sdRecord leaves the
      // field out.
      out.hasConfidence = zelkaGetConfidence(&confidence) != 0;
      out.confidence = confidence;
   }

   bool smilesOfMolfile(const std::string& molfile, std::string& smiles, std::string& error)
   {
#ifdef ZELKA_CLI_RDKIT
      // RDKit's own log would go to standard error for every odd molecule;
      // its reasons reach the caller through the exception instead.
      static const bool quiet = [] {
         RDLog::InitLogs();
         boost::logging::disable_logs("rdApp.*");
         return true;
      }();
      (void)quiet;
      try
      {
         // MolBlockToMol returns a molecule the caller owns, so it goes straight into a
         // unique_ptr. The two flags ask for sanitizing and for removal of explicit hydrogens.
         // Failure can show as a null pointer or as an exception, and both end in false with a
         // reason.
         std::unique_ptr<RDKit::RWMol> mol(RDKit::MolBlockToMol(molfile, true, true));
         if (!mol)
         {
            error = "RDKit cannot read the molfile";
            return false;
         }
         smiles = RDKit::MolToSmiles(*mol);
         return true;
      }
      catch (const std::exception& e)
      {
         error = std::string("RDKit: ") + e.what();
      }
      catch (...)
      {
         error = "RDKit: unknown error";
      }
      return false;
#else
      (void)molfile;
      (void)smiles;
      error = "this zelka was built without RDKit, which SMILES need";
      return false;
#endif
   }

   std::string sdRecord(const PictureOutcome& p)
   {
      // A failed picture still gets a full record, so the records of an SD file stay in step with
      // the pictures.
      std::string out = p.ok ? p.molfile : EMPTY_MOLFILE;
      out += "\n";
      field(out, "name", p.name);
      field(out, "status", p.ok ? "ok" : "failed");
      if (!p.ok)
         field(out, "error", p.error);
      // Written with three decimals: 0.98765 becomes "0.988".
      if (p.hasConfidence)
      {
         char text[32];
         snprintf(text, sizeof text, "%.3f", p.confidence);
         field(out, "confidence", text);
      }
      // A page of -1 marks an outcome that belongs to no page, and the box is then left out as
      // well.
      if (p.page >= 0)
      {
         field(out, "page", std::to_string(p.page));
         field(out, "box", std::to_string(p.box[0]) + " " + std::to_string(p.box[1]) + " " + std::to_string(p.box[2]) +
                              " " + std::to_string(p.box[3]));
      }
      out += "$$$$\n";
      return out;
   }

   std::string smilesLine(const PictureOutcome& p)
   {
      return (p.ok ? p.smiles : std::string()) + "\t" + p.name + "\n";
   }

   PictureOutcome sessionOutcome(const std::string& name, bool recognized, const std::string& error, bool smiles)
   {
      PictureOutcome p;
      p.name = name;
      p.error = error;
      // `ok` stays false until the last step has passed, so the early returns hand back a failure.
      // The order matters: the SMILES are made from the molfile that fetchMolfile has just stored
      // in `p`.
      if (!recognized || !fetchMolfile(p))
         return p;
      if (smiles && !smilesOfMolfile(p.molfile, p.smiles, p.error))
         return p;
      fillConfidence(p);
      p.ok = true;
      return p;
   }

   std::string outputText(OutputFormat format, const PictureOutcome& p)
   {
      switch (format)
      {
      case OutputFormat::Sdf:
         return sdRecord(p);
      case OutputFormat::Smiles:
         return smilesLine(p);
      default:
         return p.molfile + "\n";
      }
   }

   bool writeText(const std::string& path, const std::string& text, std::string& error)
   {
      const bool toStdout = path.empty() || path == "-";
      FILE* f = toStdout ? stdout : fopen(path.c_str(), "w");
      if (!f)
      {
         error = "cannot write " + path + ": " + strerror(errno);
         return false;
      }
      // The file is closed, or standard output flushed, even after a short write. Buffered text
      // may fail to reach the disk only at that point, so both results have to be checked before
      // success is reported.
      const bool written = fwrite(text.data(), 1, text.size(), f) == text.size();
      const bool closed = toStdout ? fflush(f) == 0 : fclose(f) == 0;
      if (!written || !closed)
      {
         error = toStdout ? "cannot write to standard output" : "cannot write " + path;
         // A partly written file is removed, so that it cannot be taken for a finished result.
         if (!toStdout)
            remove(path.c_str());
         return false;
      }
      return true;
   }
}
