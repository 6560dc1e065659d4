// The JACK program ends when its server does. DPF's program, told by JACK that the server
// stopped or died, forgets its client and keeps waiting for a signal that never comes;
// here the program's request to hear of a shutdown is taken over at link time
// (--wrap=jack_on_shutdown), so the program hears of it first, lets DPF see it too, says
// so and exits with a failure status.
#include <jack/jack.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern "C" {

void __real_jack_on_shutdown(jack_client_t* client, JackShutdownCallback callback, void* arg);

namespace {

// The program opens one client; its shutdown callback and argument are kept here.
JackShutdownCallback frameworkCallback = nullptr;
void* frameworkArg = nullptr;

void serverGone(void*) {
  if (frameworkCallback != nullptr) frameworkCallback(frameworkArg);
  // Called on one of JACK's threads: only what is safe there, then out.
  static const char message[] = "ZEM: the JACK server stopped or died; quitting.\n";
  const ssize_t written = write(STDERR_FILENO, message, std::strlen(message));
  (void)written;
  _exit(EXIT_FAILURE);
}

}  // namespace

void __wrap_jack_on_shutdown(jack_client_t* client, JackShutdownCallback callback, void* arg) {
  frameworkCallback = callback;
  frameworkArg = arg;
  __real_jack_on_shutdown(client, serverGone, nullptr);
}

}  // extern "C"
