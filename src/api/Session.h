/*
 * Session.h — what the stages see of the current session.
 *
 * Each host thread has a current session; deep inside the pipeline a stage
 * reaches that session's settings and log through these accessors instead of
 * having them passed down.  Each throws LogicException when the calling
 * thread has no current session.
 */
#ifndef ZELKA_API_SESSION_H
#define ZELKA_API_SESSION_H

namespace zelka
{
   class RecognitionSettings;
   class Log;
   class ChemicalStructureRecognizer;

   RecognitionSettings& getSettings();
   Log& getLog();
   ChemicalStructureRecognizer& getRecognizer();
}

#endif
