// The one error a failed command rejects with, and the rule that turns whatever the shell
// delivered as a failure into it.

export class CommandError extends Error {
  /**
   * The back end's error kind ("not_found", "conflict", …); "other" for the shell's own
   * failures, which arrive as bare text. Missing when the back end's record had none.
   */
  readonly kind: string | undefined;

  constructor(message: string, kind: string | undefined) {
    super(message);
    this.name = 'CommandError';
    this.kind = kind;
  }
}

/** A value as text: strings as they are, records and lists as JSON. */
function asText(value: unknown): string {
  if (typeof value === 'string') return value;
  if (typeof value === 'object' && value !== null) {
    try {
      return JSON.stringify(value);
    } catch {
      // Cycles and big integers have no JSON form.
      return Object.prototype.toString.call(value);
    }
  }
  return String(value);
}

/**
 * An object with a `message` member keeps its message and kind (an error record of the
 * back end); anything else (the bare text of the shell's argument readers, "Command … not
 * found", a broken channel) becomes kind "other" with the value as text.
 */
export function toCommandError(failure: unknown): CommandError {
  if (failure instanceof CommandError) return failure;
  if (typeof failure === 'object' && failure !== null && 'message' in failure) {
    const { message, kind } = failure as { message: unknown; kind?: unknown };
    return new CommandError(asText(message), kind === undefined || kind === null ? undefined : asText(kind));
  }
  return new CommandError(asText(failure), 'other');
}

/** The text an error toast shows for a caught value. */
export function errorMessage(error: unknown): string {
  if (typeof error === 'object' && error !== null && 'message' in error) {
    return asText(error.message);
  }
  return asText(error);
}
