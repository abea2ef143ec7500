/*
 * Drives one fax job through a Client and keeps its id and last known status. Submit checks the
 * request, stores the document, makes the job, sets its parameters and hands it over, moving the
 * state from NONE through CREATED to SUBMITTED. Poll then makes the job current again, asks for
 * its state, text and page counts, and has OutcomeOf name the ending once there is one. Kill ends
 * a job still under way. DONE and FAILED are final: Poll returns the stored status from then on.
 */
#include "hylafax/job.h"

#include <cctype>
#include <charconv>

namespace qxfax::hylafax {
namespace {

struct StateWord {
  std::string_view word;
  JobState state;
};

// HylaFAX's job states (JPARM STATE). A job waiting to dial again sleeps;
// one waiting for its modem or its time is blocked or pending.
constexpr StateWord STATE_WORDS[] = {
    {"SUSPENDED", JobState::SUBMITTED}, {"PENDING", JobState::SUBMITTED},
    {"READY", JobState::SUBMITTED},     {"BLOCKED", JobState::SUBMITTED},
    {"SLEEPING", JobState::RUNNING},    {"ACTIVE", JobState::RUNNING},
    {"DONE", JobState::DONE},           {"FAILED", JobState::FAILED},
};

// A job the scheduler could not finish in this time is killed by it, so a
// job of ours never lingers on the server: HylaFAX's LASTTIME, HHMMSS from
// now. One dial of a few pages takes well under a minute.
constexpr std::string_view LAST_TIME = "000500";

// Returns the id in "200 New job created: jobid: 7 groupid: 7.", or empty.
std::string JobIdIn(std::string_view text) {
  size_t at = text.find("jobid: ");
  if (at == std::string_view::npos) return {};
  // 7 is the length of "jobid: ", so at now stands on the first digit. With no digit there, end
  // stays at at and the id is empty, which Submit treats as a failure.
  at += 7;
  size_t end = at;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  return std::string(text.substr(at, end - at));
}

// Returns the number in a reply's text, or 0.
unsigned NumberIn(std::string_view text) {
  unsigned value = 0;
  // The error result can be ignored because from_chars leaves value at 0 when the text does not
  // start with a number or the number overflows. Text after the digits is not looked at.
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

}  // namespace

std::optional<JobState> StateOfWord(std::string_view word) {
  while (!word.empty() && word.back() == ' ') word.remove_suffix(1);
  for (const StateWord& row : STATE_WORDS) {
    if (row.word == word) return row.state;
  }
  return std::nullopt;
}

bool ValidNumber(std::string_view number) {
  if (number.empty() || number.size() > 64) return false;
  bool digit = false;
  for (char c : number) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (std::string_view("+*#,-.() ").find(c) == std::string_view::npos) {
      return false;
    }
  }
  // Punctuation alone is no number: "+-()" passes the character test but is refused here, while
  // "+1 (555) 0100" is accepted.
  return digit;
}

bool Job::Submit(Client& client, const JobRequest& request, std::string& error) {
  if (!ValidNumber(request.number)) {
    error = "\"" + request.number + "\" is not a number to dial";
    return false;
  }
  if (request.tsi.size() > MAX_TSI_LENGTH) {
    error = "a station identifier longer than " + std::to_string(MAX_TSI_LENGTH) + " characters";
    return false;
  }
  for (char c : request.modem) {
    // The name goes into the MODEM parameter without quotes, so a space or other separator must
    // not get in. An empty name skips the loop and is accepted.
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') {
      error = "\"" + request.modem + "\" is not a modem's name";
      return false;
    }
  }
  std::optional<std::string> number = Quoted(request.number, error);
  std::optional<std::string> tsi = Quoted(request.tsi, error);
  if (!number || !tsi) return false;

  // All checks on the request stand above this line, so a bad one costs no exchange. The document
  // goes first because the DOCUMENT parameter needs the name the server gives it, and a failed
  // store then leaves no job behind.
  std::optional<std::string> document = client.StoreTemporary(request.document, error);
  if (!document) return false;
  std::optional<Reply> created = client.Exchange(Command::JNEW, "", error);
  if (!created) return false;
  id_ = JobIdIn(created->text);
  if (id_.empty()) {
    error = "JNEW's reply names no job: " + created->text;
    return false;
  }
  status_.state = JobState::CREATED;

  // One dial, one try: the board's program decides whether to call again.
  std::string parameters[] = {
      "DIALSTRING " + *number,
      std::string("VRES ") + (request.fine ? "196" : "98"),
      "MAXDIALS 1",
      "MAXTRIES 1",
      "NOTIFY NONE",
      "LASTTIME " + std::string(LAST_TIME),
      "DOCUMENT " + *document,
  };
  for (const std::string& parameter : parameters) {
    // JPARM carries no job id; it acts on the job JNEW just made current. The first refusal
    // returns with the state still CREATED and JSUBM unsent, so a job with half its parameters is
    // never dialled.
    if (!client.Exchange(Command::JPARM, parameter, error)) return false;
  }
  if (!request.tsi.empty() && !client.Exchange(Command::JPARM, "TSI " + *tsi, error)) return false;
  if (!request.modem.empty() &&
      !client.Exchange(Command::JPARM, "MODEM " + request.modem, error)) {
    return false;
  }
  if (!client.Exchange(Command::JSUBM, "", error)) return false;
  status_.state = JobState::SUBMITTED;
  return true;
}

std::optional<JobStatus> Job::Poll(Client& client, std::string& error) {
  if (status_.state == JobState::DONE || status_.state == JobState::FAILED) return status_;
  if (id_.empty() || status_.state == JobState::NONE || status_.state == JobState::CREATED) {
    error = "the job was never submitted";
    return std::nullopt;
  }
  // JPARM asks about the session's current job, and another Job using the same client may have
  // changed that since, so each poll selects its own first.
  if (!client.Exchange(Command::JOB, id_, error)) return std::nullopt;
  // The state is asked before the text and the counts: when it says DONE or FAILED, what is read
  // after it belongs to an ended job.
  std::optional<Reply> state = client.Exchange(Command::JPARM, "STATE", error);
  if (!state) return std::nullopt;
  std::optional<JobState> ours = StateOfWord(state->text);
  if (!ours) {
    error = "job " + id_ + " is in a state this client does not know: " + state->text;
    return std::nullopt;
  }
  std::optional<Reply> text = client.Exchange(Command::JPARM, "STATUS", error);
  // Each question is sent only if the one before it was answered, so total alone tells whether all
  // three were, and error keeps the first failure.
  std::optional<Reply> sent = text ? client.Exchange(Command::JPARM, "NPAGES", error) : std::nullopt;
  std::optional<Reply> total = sent ? client.Exchange(Command::JPARM, "TOTPAGES", error) : std::nullopt;
  if (!total) return std::nullopt;
  // status_ changes only once every answer is in; a poll that fails part way leaves the earlier
  // status whole, and the caller can poll again.
  status_.state = *ours;
  status_.text = text->text;
  while (!status_.text.empty() && status_.text.back() == ' ') status_.text.pop_back();
  status_.pages_sent = NumberIn(sent->text);
  status_.pages_total = NumberIn(total->text);
  if (*ours == JobState::DONE || *ours == JobState::FAILED) {
    status_.outcome = OutcomeOf(status_.text, *ours == JobState::DONE, status_.pages_sent);
  }
  return status_;
}

bool Job::Kill(Client& client, std::string& error) {
  // Goes by the state last stored here, without asking the server.
  if (status_.state != JobState::SUBMITTED && status_.state != JobState::RUNNING) return true;
  if (!client.Exchange(Command::JKILL, id_, error)) return false;
  // Set here because Poll will not ask about a FAILED job again; text and page counts stay as the
  // last poll left them. A refused JKILL returns above with the state unchanged, so it can be
  // tried again.
  status_.state = JobState::FAILED;
  status_.outcome = Outcome::STOPPED;
  return true;
}

}  // namespace qxfax::hylafax
