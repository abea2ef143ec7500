// One fax job on a HylaFAX server, from its creation to its end: Submit
// stores the document and hands the job to the scheduler, Poll asks once
// how it stands. Neither waits for the call, so the board's thread can poll
// between its own work and answer its program in time.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "hylafax/client.h"
#include "hylafax/outcome.h"

namespace qxfax::hylafax {

// T.30's station identifier is 20 characters at most.
constexpr size_t MAX_TSI_LENGTH = 20;

struct JobRequest {
  std::string document;  // a TIFF Class F file on this machine
  std::string number;    // dialled as given: digits, and + * # , - . ( ) and spaces
  bool fine = true;      // 196 lines an inch, else 98
  std::string tsi;       // our station identifier; empty leaves the modem's own
  std::string modem;     // the modem to send on; empty lets the scheduler pick
};

enum class JobState {
  NONE,       // nothing asked of the server yet
  CREATED,    // the server made the job, it is not submitted
  SUBMITTED,  // handed to the scheduler, waiting for a modem
  RUNNING,    // on a modem, or waiting to dial again
  DONE,       // every page went
  FAILED,     // the job ended without its pages
};

struct JobStatus {
  JobState state = JobState::NONE;
  std::string text;  // HylaFAX's status text; empty while all goes well
  unsigned pages_sent = 0;
  unsigned pages_total = 0;
  Outcome outcome = Outcome::OTHER;  // once DONE or FAILED
};

// Returns our state for HylaFAX's job state word (JPARM STATE), or nothing
// for a word the table does not hold.
std::optional<JobState> StateOfWord(std::string_view word);

// Returns whether number is one this client dials: only characters a dial
// string has, so a number cannot smuggle another parameter.
bool ValidNumber(std::string_view number);

class Job {
 public:
  // Returns whether the job is submitted: the document stored, a job made
  // with one dial and one try, its parameters set. On failure State() says
  // how far it came and error why.
  bool Submit(Client& client, const JobRequest& request, std::string& error);
  // Returns the job's status after one short exchange, or nothing with
  // error. Once DONE or FAILED, it asks the server no more.
  std::optional<JobStatus> Poll(Client& client, std::string& error);
  // Kills a job that was submitted and has not ended, so the server does
  // not dial for a client that gave it up. Returns whether the server
  // killed it; error says why not. A job never submitted, or ended, has
  // nothing to kill: true, and nothing is asked.
  bool Kill(Client& client, std::string& error);

  const std::string& Id() const { return id_; }
  JobState State() const { return status_.state; }

 private:
  std::string id_;
  JobStatus status_;
};

}  // namespace qxfax::hylafax
