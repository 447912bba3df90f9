// The error screen's message and the loading pill, which every concern of the page reports into.
import { useState } from 'preact/hooks';

export interface Status {
  error: string | null;
  loading: boolean;
  /** Shows the error screen; a message always ends the loading state. */
  showError(message: string): void;
  clearError(): void;
  setLoading(on: boolean): void;
}

export function useStatus(): Status {
  const [error, setError] = useState<string | null>(null);
  const [loading, setLoading] = useState(false);
  return {
    error,
    loading,
    showError: (message) => {
      setError(message);
      setLoading(false);
    },
    clearError: () => setError(null),
    setLoading,
  };
}
