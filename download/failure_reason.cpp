/*
 * Turns a finished download's result, and what its file met, into a short reason for not saving
 * the picture. FailureReason checks in a fixed order: the transfer's own failure, then the file's
 * failure, then a refused sink, a status outside 2xx, an empty body, and last whether the body is
 * a picture. The first check that matches gives the reason. An empty string means the picture may
 * be saved.
 */
#include "download/failure_reason.h"

#include "download/picture_check.h"

namespace vexa {
namespace {

std::string_view FileFailureReason(FileFailure failure) {
  switch (failure) {
    case FileFailure::None:
      return {};
    case FileFailure::FolderRefused:
      return "folder refused";
    case FileFailure::OutOfRoom:
      return "disk full";
    case FileFailure::WriteFailed:
      return "write failed";
    case FileFailure::NameRefused:
      return "name refused";
  }
  // Reached only for a value outside the listed enumerators.
  return {};
}

// "not a picture", with the answer's media type after a colon where it gave
// one: printable ASCII only, and at most kMostReasonTypeBytes of it.
std::string NotAPicture(std::string_view mediaType) {
  std::string reason = "not a picture";
  if (mediaType.empty()) {
    return reason;
  }
  reason += ": ";
  // substr stops at the type's end, so a shorter type is taken whole and a longer one is cut at
  // kMostReasonTypeBytes.
  for (const char byte : mediaType.substr(0, kMostReasonTypeBytes)) {
    // Space, control bytes and anything from 0x7F up become '?'. For example, "text/html;
    // charset=utf-8" shows as "text/html;?charset=utf-8".
    reason += byte > ' ' && byte < 0x7F ? byte : '?';
  }
  return reason;
}

}  // namespace

std::string_view TransferFailureReason(DownloadFailure failure) {
  switch (failure) {
    case DownloadFailure::None:
    // SinkRefused gets no transfer reason, so FailureReason goes on to the file's failure.
    case DownloadFailure::SinkRefused:
      return {};
    case DownloadFailure::BadAddress:
      return "bad address";
    case DownloadFailure::UnknownHost:
      return "unknown host";
    case DownloadFailure::Refused:
      return "refused";
    case DownloadFailure::NoAnswer:
      return "no answer";
    case DownloadFailure::Reset:
      return "reset";
    case DownloadFailure::CutShort:
      return "cut short";
    case DownloadFailure::TimedOut:
      return "timed out";
    case DownloadFailure::TooSlow:
      return "too slow";
    case DownloadFailure::TooLarge:
      return "too large";
    case DownloadFailure::Tls:
      return "tls";
    case DownloadFailure::Certificate:
      return "certificate";
    case DownloadFailure::Downgrade:
      return "downgrade";
    case DownloadFailure::BadRedirect:
      return "bad redirect";
    case DownloadFailure::TooManyRedirects:
      return "too many redirects";
    case DownloadFailure::BadCoding:
      return "bad coding";
    case DownloadFailure::CodingCutShort:
      return "coding cut short";
    case DownloadFailure::Stopped:
      return "stopped";
    case DownloadFailure::Other:
      return "failed";
  }
  return "failed";
}

std::string FailureReason(const DownloadResult& answer, FileFailure file) {
  if (const std::string_view transfer = TransferFailureReason(answer.failure); !transfer.empty()) {
    return std::string(transfer);
  }
  if (file != FileFailure::None) {
    return std::string(FileFailureReason(file));
  }
  // A refused sink whose file recorded no failure still gets a reason, so it is never taken for
  // success.
  if (answer.failure == DownloadFailure::SinkRefused) {
    return "failed";
  }
  // For example, 404 gives "http 404", and 199 or 304 are refused the same way.
  if (answer.status < 200 || answer.status >= 300) {
    return "http " + std::to_string(answer.status);
  }
  if (answer.size == 0) {
    return "empty";
  }
  if (!IsPictureAnswer(answer)) {
    return NotAPicture(answer.contentType);
  }
  return {};
}

}  // namespace vexa
