// The related-image search: a placeholder that finds nothing until a search service is chosen.

export interface SearchResult {
  query: string;
  items: unknown[];
}

export async function searchRelatedImages(query: string): Promise<SearchResult> {
  return { query: query.trim(), items: [] };
}
