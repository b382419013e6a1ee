/*
 * Session.h — what the stages see of the current session.
 *
 * Each host thread has a current session; the C interface reaches its
 * settings and log through these accessors.  The recognition itself never
 * does: it is given its parameters and log.  Each throws LogicException
 * when the calling thread has no current session.
 */
#ifndef ZELKA_API_SESSION_H
#define ZELKA_API_SESSION_H

namespace zelka
{
   class RecognitionSettings;
   class Log;

   RecognitionSettings& getSettings();
   Log& getLog();
}

#endif
