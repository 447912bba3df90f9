// The related-image search of the toolbar.
import { useState } from 'preact/hooks';
import { searchRelatedImages } from '../search';

const NO_SEARCH_RESULTS = '暂无结果（API 接入后将在此展示相关图）';

export function useSearch() {
  const [text, setText] = useState('');
  const [busy, setBusy] = useState(false);
  const [hint, setHint] = useState<string | null>(null);

  const run = async () => {
    const query = text.trim();
    if (query === '' || busy) return;
    setBusy(true);
    setHint(null);
    try {
      await searchRelatedImages(query);
      // The placeholder search finds nothing.
      setHint(NO_SEARCH_RESULTS);
    } finally {
      setBusy(false);
    }
  };

  /** A change of the query hides the last hint. */
  const type = (next: string) => {
    setText(next);
    setHint(null);
  };

  return { text, busy, hint, run, type };
}
